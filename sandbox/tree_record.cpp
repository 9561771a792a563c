/*
 * Keeps two small files in the sandbox folder: a lock that serializes processes, and a one-line
 * text record of the holder's pid and mount namespace. Both are reached relative to the folder's
 * descriptor and with O_NOFOLLOW, so a link put in place of either is not opened. The functions
 * for the record take no lock themselves.
 */
#include "sandbox/tree_record.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>

#include "base/errno_text.h"
#include "base/flock_wait.h"

namespace zevo::sandbox {
namespace {

constexpr char kLockFile[] = "lock";
constexpr char kRecordFile[] = "holder";
constexpr char kRecordTemporary[] = "holder.tmp";
constexpr int kLockWaitMilliseconds = 60 * 1000;
constexpr int kLockPollMilliseconds = 5;

}  // namespace

base::UniqueFd LockTree(int sandboxFolder, std::string* error) {
  base::UniqueFd lock(openat(sandboxFolder, kLockFile, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!lock.Valid()) {
    *error = base::SystemError("cannot open the sandbox's lock");
    return base::UniqueFd();
  }
  // The result is 0 or an errno value, with EWOULDBLOCK meaning that the wait ran out. The lock
  // file is left in place afterwards; deleting it would let two processes lock different files of
  // the same name.
  const int failure = base::FlockWithin(lock.Get(), LOCK_EX, kLockWaitMilliseconds,
                                  kLockPollMilliseconds);
  if (failure == 0) return lock;
  *error = failure == EWOULDBLOCK
               ? "another process has held the sandbox's lock for a minute"
               : base::SystemError("cannot lock the sandbox", failure);
  return base::UniqueFd();
}

bool ReadHolderRecord(int sandboxFolder, HolderRecord* record) {
  const base::UniqueFd file(openat(sandboxFolder, kRecordFile, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!file.Valid()) return false;
  char text[128];
  const ssize_t length = read(file.Get(), text, sizeof text - 1);
  if (length <= 0) return false;
  text[length] = '\0';
  intmax_t pid = 0;
  uintmax_t device = 0;
  uintmax_t inode = 0;
  // A record reads like "4711 4 4026532841": pid, device, inode. A pid of 0 is refused because
  // ShowsTree takes 0 as the calling process. `*record` stays untouched unless all three numbers
  // parse.
  if (std::sscanf(text, "%jd %ju %ju", &pid, &device, &inode) != 3 || pid <= 0) return false;
  record->pid = static_cast<pid_t>(pid);
  record->mountNamespace.device = static_cast<dev_t>(device);
  record->mountNamespace.inode = static_cast<ino_t>(inode);
  return true;
}

bool WriteHolderRecord(int sandboxFolder, const HolderRecord& record, std::string* error) {
  const std::string text = std::to_string(record.pid) + " " +
                           std::to_string(record.mountNamespace.device) + " " +
                           std::to_string(record.mountNamespace.inode) + "\n";
  // The temporary name is fixed, so writers must not overlap; O_TRUNC clears what an interrupted
  // write left. The rename within one folder is atomic, so a reader finds the old record or the
  // complete new one, and a short write never reaches it.
  const base::UniqueFd file(openat(sandboxFolder, kRecordTemporary,
                             O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (!file.Valid() ||
      write(file.Get(), text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
      renameat(sandboxFolder, kRecordTemporary, sandboxFolder, kRecordFile) != 0) {
    *error = base::SystemError("cannot write the sandbox's holder record");
    (void)unlinkat(sandboxFolder, kRecordTemporary, 0);
    return false;
  }
  return true;
}

void RemoveHolderRecord(int sandboxFolder, pid_t pid) {
  HolderRecord record;
  // The pid is compared so that a holder that ends late does not delete the record of its
  // successor.
  if (ReadHolderRecord(sandboxFolder, &record) && record.pid == pid) {
    (void)unlinkat(sandboxFolder, kRecordFile, 0);
  }
}

}  // namespace zevo::sandbox
