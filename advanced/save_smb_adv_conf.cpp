// Replacing /etc/samba/smbinfo.conf with the "global" section held in a
// hash. The new file is written beside the old one, flushed, given the old
// file's mode and renamed over it, so that after a crash at any point the
// file is either the old one or the new one, whole.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "advanced/option_table.h"
#include "base/unique_fd.h"
#include "module/smb_service_handler.h"

namespace {

bool SyncPath(const char* path, int flags) {
  const zevo::base::UniqueFd fd(open(path, flags | O_CLOEXEC));
  return fd.Valid() && fsync(fd.Get()) == 0;
}

// The new file keeps the mode of the one it replaces (none yet: as written).
bool KeepMode(const char* from, const char* to) {
  struct stat old;
  if (stat(from, &old) != 0) return true;
  return chmod(to, old.st_mode & 07777) == 0;
}

}  // namespace

bool SMBServiceHandler::SaveSmbAdvConf(VLIBSZHASH* hash) {
  if (hash == nullptr) return false;

  // A temporary file left by an earlier failed save is stale.
  if (VLIBCFileExist(smb::kSmbInfoConfTmp) != 0) (void)remove(smb::kSmbInfoConfTmp);

  if (VLIBCFileAddSection(smb::kSmbInfoConfTmp, smb::kSmbInfoSection, hash,
                          smb::kSmbInfoLineFormat) == 0 ||
      !SyncPath(smb::kSmbInfoConfTmp, O_RDONLY) ||
      !KeepMode(smb::kSmbInfoConf, smb::kSmbInfoConfTmp) ||
      rename(smb::kSmbInfoConfTmp, smb::kSmbInfoConf) != 0) {
    (void)remove(smb::kSmbInfoConfTmp);
    return false;
  }

  // The new file is in place; syncing the folder makes the rename itself
  // durable. Its failure does not bring the old file back, so the save
  // still counts as done.
  (void)SyncPath(smb::kSmbInfoConfDir, O_RDONLY | O_DIRECTORY);
  return true;
}
