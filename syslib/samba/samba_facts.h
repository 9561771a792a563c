// Test control of the system library's answers about the installed Samba: which
// tools it asks (platform/samba_facts.h has the questions).
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Asks `testparm` and `smbd` (absolute paths) from now on instead of the
// installed ones; null restores the installed ones. The answers kept so far
// are dropped.
void ZevoSambaToolsSet(const char* testparm, const char* smbd);
// Keeps the answers in `path` from now on; null restores the appliance's
// file. The answers kept in the process so far are dropped, so that the next
// question reads the file as a new process would.
void ZevoSambaFactsFileSet(const char* path);
// How many times the tools were asked for their whole list since the
// library was loaded: lets a test see that an answer was kept.
int ZevoSambaListingCount(void);

#ifdef __cplusplus
}
#endif
