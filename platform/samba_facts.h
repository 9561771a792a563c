// What the installed Samba is: the parameters it knows, with the value each
// takes when the configuration says nothing, and the VFS modules it ships.
// The platform asks Samba's own tools (its checker on an empty
// configuration, its server's build paths) and keeps the answer while the
// Samba binaries stay the same files; a new Samba is asked again.
//
// Names are matched as Samba matches them: letter case and blanks do not
// count ("Max Protocol" is "maxprotocol"), and a synonym is known as its
// parameter is.
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* 1 when this Samba knows parameter `name`, 0 when it does not, negative
 * when Samba cannot be asked (its checker is missing or fails). */
int ZEVOSambaParamKnown(const char* name);

/* Copies this Samba's default of parameter `name` (possibly "") into
 * `buffer` (`size` bytes, NUL included). 0 when copied; negative when the
 * parameter is unknown, Samba cannot be asked or the value does not fit,
 * and then `buffer` is left alone. */
int ZEVOSambaParamDefault(const char* name, char* buffer, size_t size);

/* 1 when this Samba ships VFS module `name` ("catia"), 0 when it does not,
 * negative when it cannot be told. */
int ZEVOSambaVfsModuleShipped(const char* name);

#ifdef __cplusplus
}
#endif
