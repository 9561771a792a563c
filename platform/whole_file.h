// A configuration file read and replaced as a whole, for callers that keep
// every byte of it themselves (comments, unknown lines, their order).
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Reads the whole of regular file `path` into a new buffer in *content
 * (NUL-terminated, *length bytes before the NUL), which the caller gives
 * back with VLIBCFileFreeWhole. Negative on failure, with the last error
 * recorded and, for a failure of the system, a "syslib: cannot read PATH:
 * REASON" line in the system log; *content is then null. */
int VLIBCFileReadWhole(const char* path, char** content, size_t* length);
/* Releases what VLIBCFileReadWhole gave; null is accepted. */
void VLIBCFileFreeWhole(char* content);

/* Replaces `path` with the `length` bytes of `content` atomically: a
 * temporary file beside it, written and synced, given the old file's mode
 * and owner, renamed over it. Negative on failure, with the old file as it
 * was, the last error recorded and the "syslib: cannot ..." line logged. */
int VLIBCFileReplaceWhole(const char* path, const char* content, size_t length);

#ifdef __cplusplus
}
#endif
