// Acting on the shares the running Samba serves.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

/* Closes every connection to share `name` (`smbcontrol smbd close-share`).
 * 0 when done, and when no smbd runs to hold one; while a preview records
 * service actions, it is recorded as action "close-share" of service
 * "samba" (platform/service_recording.h), acts on nothing and succeeds. Negative, with the last
 * error recorded and the tool's reason in the system log, when smbcontrol
 * cannot be run or fails otherwise. */
int ZEVOSambaCloseShare(const char* name);

#ifdef __cplusplus
}
#endif
