// "vfs objects" as a list of words: the VFS modules Samba stacks, in order.
// Several options keep their module there (dirsort, catia), so each adds or
// removes its own word and leaves the others.
#pragma once

#include <string>

namespace smb {

// Whether `list` (null: no entry) holds the word `module`.
bool HasVfsModule(const char* list, const char* module);
// `list` with `module` added at its end or removed; "" when nothing is left.
std::string WithVfsModule(const char* list, const char* module, bool on);

}  // namespace smb
