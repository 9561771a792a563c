// The appliance platform's system library: configuration files, the string
// hash, /etc/zevoinfo.conf, services, local accounts, workgroup and WINS, the
// event log and the last error.
//
// Texts are NUL-terminated. Unless a function says otherwise, a negative
// result means failure, and a failing call records the last error (code,
// source file and line), which VLIBCErrGet, VLIBCErrorGetFile and
// VLIBCErrorGetLine read back on the same thread.
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- String hash ------------------------------------------------------- */

/* A string-to-string map. Callers may read nItems; everything else is the
 * library's. Functions that take the hash's address may move it. */
typedef struct VLIBSZHASH {
  int nItems;    /* number of entries held */
  int nSize;     /* capacity of the current block */
  void* pItems;  /* the library's */
} VLIBSZHASH;

/* An empty hash; null on failure. `sizeHint` (>= 0) is a hint only: the
 * first block is small and grows, moving, as entries are added. */
VLIBSZHASH* VLIBCSzHashAlloc(int sizeHint);
/* Releases the hash; null is accepted. */
void VLIBCSzHashFree(VLIBSZHASH* hash);
/* The value stored under `key`, or null when there is none. The pointer is
 * valid until the hash is next changed or freed. */
const char* VLIBCSzHashGetValue(const VLIBSZHASH* hash, const char* key);
/* Adds or replaces `key` (keys compare exactly). *hash may be replaced by a
 * new block, and is whenever the hash grows; keep no other copy of it. */
int VLIBCSzHashSetValue(VLIBSZHASH** hash, const char* key, const char* value);
/* Removes `key`; removing an absent key succeeds. */
int VLIBCSzHashRemoveKey(VLIBSZHASH* hash, const char* key);
/* The key and value of entry `index` (0 <= index < nItems), in storage
 * order; negative when the index is out of range. */
int VLIBCSzHashGetEntry(const VLIBSZHASH* hash, int index, const char** key,
                        const char** value);

/* ---- Configuration files in the INI manner ----------------------------- */

/* Non-zero when `path` exists (a symbolic link counts, whatever it points to). */
int VLIBCFileExist(const char* path);
/* Adds the entries of `section` of `path` to *hash (which may be replaced).
 * Keys are stored in canonical form: trimmed, lower case, each run of blanks
 * one blank; a later duplicate replaces an earlier one. Negative when the
 * file cannot be read or has no such section. */
int VLIBCFileGetSection(const char* path, const char* section, VLIBSZHASH** hash);
/* Writes `section` with every entry of `hash`, one line per entry through the
 * printf format `format` (key, then value), into `path`, creating the file
 * when missing and replacing a section of the same name. 0 on failure,
 * positive on success. */
int VLIBCFileAddSection(const char* path, const char* section, const VLIBSZHASH* hash,
                        const char* format);
/* Copies the value of `key` in `section` into `buffer` (`size` bytes, NUL
 * included). 0 when copied; negative when the key is absent, the file cannot
 * be read or the value does not fit. */
int VLIBCFileGetSectionValue(const char* path, const char* section, const char* key,
                             char* buffer, size_t size);
/* Sets `key` in `section` of `path`, editing the file in place. */
int VLIBCFileSetSectionValue(const char* path, const char* section, const char* key,
                             const char* value);
/* Non-zero when some section of `path` holds `key` with exactly `value`.
 * `flags` is reserved and 0. */
int VLIBCFileCheckKeyValue(const char* path, const char* key, const char* value, int flags);

/* Sets `key` in /etc/zevoinfo.conf. */
int VLIBCINFOSetKeyValue(const char* key, const char* value);

/* ---- Services ---------------------------------------------------------- */

/* Non-zero when service `name` is enabled (set to run). */
int VLIBServiceIsEnabled(const char* name);
/* Starts the service and marks it enabled. `flags` is reserved and 0. */
int VLIBServiceStart(const char* name, int flags);
/* Stops the service and marks it disabled. `flags` is reserved and 0. */
int VLIBServiceStop(const char* name, int flags);
int VLIBServiceRestart(const char* name);
/* Makes the running service re-read its configuration. */
int VLIBServiceReload(const char* name);
int VLIBServicePause(const char* name);
int VLIBServiceResume(const char* name);
/* 0 when an action on the service could be carried out now, acting on
   nothing: its unit is not masked and its records have room; -1 with the
   last error and the reason in the system log otherwise. Asked by a set
   before it writes anything. */
int VLIBServiceCanAct(const char* name);

/* ---- Local accounts ---------------------------------------------------- */

typedef struct ZEVOUSER ZEVOUSER;           /* an account record */
typedef struct VLIBCMRESULT VLIBCMRESULT;   /* a list of per-item results */
typedef struct VLIBUSERSHADOW VLIBUSERSHADOW; /* password and expiry data */

/* Loads account `name` into a new record in *user. */
int ZEVOUserGet(const char* name, ZEVOUSER** user);
void ZEVOUserFree(ZEVOUSER* user); /* null accepted */

/* An empty result list, or null on failure. */
VLIBCMRESULT* VLIBCMResultAlloc(void);
void VLIBCMResultFree(VLIBCMRESULT* list); /* null accepted */

/* Allocates `count` shadow records into *shadow, each leaving every field
 * as it is unless set. */
int VLIBUserShadowAlloc(VLIBUSERSHADOW** shadow, int count);
void VLIBUserShadowFree(VLIBUSERSHADOW* shadow); /* null accepted */
/* The day (since 1970-01-01) on which the account expires; -1 for never. */
int VLIBUserShadowExpiryDaySet(VLIBUSERSHADOW* shadow, int day);
/* The new password, in the clear; "" for an empty password. */
int VLIBUserShadowPasswordSet(VLIBUSERSHADOW* shadow, const char* password);
/* Stores account `name` with the fields set in `shadow`; *list receives the
 * outcome of each item. */
int ZEVOLocalAccountUserSetOne(const char* name, const ZEVOUSER* user,
                               const VLIBUSERSHADOW* shadow, VLIBCMRESULT** list);

/* ---- Workgroup and WINS ------------------------------------------------ */

/* Copy the current workgroup or WINS server (possibly "") into `buffer`. */
int ZEVOWorkgroupGet(char* buffer, size_t size);
int ZEVOWinsGet(char* buffer, size_t size);
int ZEVOWorkgroupSet(const char* name);
/* Sets the WINS server; "" clears it. */
int ZEVOWinsSet(const char* server);
/* Non-zero when the appliance has joined a domain. */
int ZEVOWinsIsJoined(void);
/* Non-zero when the appliance is a directory (domain) server. */
int ZEVOWinsIsADServer(void);
/* Sets `key` in `section` of Samba's /etc/samba/smb.conf. */
int ZEVOWinsSetSectionKey(const char* section, const char* key, const char* value);

/* ---- Event log --------------------------------------------------------- */

/* Appends one entry: two selectors, the event code and four texts. */
int ZEVOLogSet1(int selector1, int selector2, unsigned int code, const char* text1,
                const char* text2, const char* text3, const char* text4);

/* ---- Last error -------------------------------------------------------- */

int VLIBCErrGet(void);               /* code of the last failure, 0 if none */
const char* VLIBCErrorGetFile(void); /* source file where it was recorded */
int VLIBCErrorGetLine(void);         /* line where it was recorded */

#ifdef __cplusplus
}
#endif
