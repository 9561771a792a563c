// Test control of the stand-in's answers about the installed Samba: which
// tools it asks (platform/samba_facts.h has the questions).
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Asks `testparm` and `smbd` (absolute paths) from now on instead of the
// installed ones; null restores the installed ones. The answers kept so far
// are dropped.
void ZevoSambaToolsSet(const char* testparm, const char* smbd);
// How many times the tools were asked for their whole list since the
// library was loaded: lets a test see that an answer was kept.
int ZevoSambaListingCount(void);

#ifdef __cplusplus
}
#endif
