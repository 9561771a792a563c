// What the installed Samba knows, as the module needs it: whether it reads a
// parameter, what a parameter is when the configuration says nothing, and
// whether a VFS module is there. Asked of the platform (platform/samba_facts.h).
//
// A Samba that cannot be asked counts as knowing every parameter and
// having no default known: the module then writes and reads the entries as
// the appliance's configuration model has them.
#pragma once

#include <optional>
#include <string>

namespace smb {

bool SambaKnows(const char* parameter);
// The default in lower case ("yes", "smb2_02", "0744", ""); nullopt when
// the parameter is unknown or Samba cannot be asked.
std::optional<std::string> SambaDefault(const char* parameter);
// True when Samba's default of `parameter` is `value` (letter case aside).
bool SambaDefaultIs(const char* parameter, const char* value);
bool SambaShipsVfsModule(const char* module);
// Samba's reading of a boolean value: yes, true, on or 1, in any case.
bool SambaBooleanTrue(const char* value);

}  // namespace smb
