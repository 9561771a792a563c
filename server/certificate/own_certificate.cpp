#include "server/certificate/own_certificate.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <openssl/crypto.h>

#include "base/errno_text.h"
#include "base/memory_file.h"
#include "base/unique_fd.h"
#include "server/certificate/machine_names.h"
#include "server/certificate/self_signed.h"

namespace zevo::server {
namespace {

constexpr mode_t kFolderMode = 0755;
constexpr mode_t kCertificateMode = 0644;
constexpr mode_t kKeyMode = 0600;

// 1: a regular file; 0: nothing there; -1: something else (`*error` says).
int Presence(const std::string& path, std::string* error) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return 0;
    *error = base::SystemError("cannot look at " + path);
    return -1;
  }
  if (!S_ISREG(info.st_mode)) {
    *error = path + " is not a regular file";
    return -1;
  }
  return 1;
}

// Writes `content` to a new temporary file beside `path` with `mode` and
// fsyncs it; its name in `*temporary`. Removes it on failure.
bool WriteTemporary(const std::string& path, const std::string& content, mode_t mode,
                    std::string* temporary, std::string* error) {
  *temporary = path + ".new";
  (void)unlink(temporary->c_str());  // left by a start that died while writing
  base::UniqueFd file(
      open(temporary->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  const int fd = file.Get();
  if (fd < 0) {
    *error = base::SystemError("cannot create " + *temporary);
    return false;
  }
  const bool ok = fchmod(fd, mode) == 0 && base::WriteAll(fd, content) && fsync(fd) == 0;
  if (!ok) *error = base::SystemError("cannot write " + *temporary);
  file.Reset();
  if (!ok) (void)unlink(temporary->c_str());
  return ok;
}

bool SyncFolder(const std::string& folder) {
  const base::UniqueFd fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return fd.Valid() && fsync(fd.Get()) == 0;
}

// Both temporaries are written before either is renamed, the key first:
// a start that dies in between leaves a key alone, which the next start
// names rather than pairs with a certificate of another key.
bool WritePair(const std::string& folder, const OwnCertificate& own, PemPair* pair,
               std::string* error) {
  std::string keyTemporary;
  std::string certificateTemporary;
  const bool keyWritten = WriteTemporary(own.keyPath, pair->key, kKeyMode, &keyTemporary, error);
  OPENSSL_cleanse(pair->key.data(), pair->key.size());
  if (!keyWritten) return false;
  if (!WriteTemporary(own.certificatePath, pair->certificate, kCertificateMode,
                      &certificateTemporary, error)) {
    (void)unlink(keyTemporary.c_str());
    return false;
  }
  if (rename(keyTemporary.c_str(), own.keyPath.c_str()) != 0) {
    *error = base::SystemError("cannot rename " + keyTemporary);
    (void)unlink(keyTemporary.c_str());
    (void)unlink(certificateTemporary.c_str());
    return false;
  }
  if (rename(certificateTemporary.c_str(), own.certificatePath.c_str()) != 0) {
    *error = base::SystemError("cannot rename " + certificateTemporary);
    (void)unlink(certificateTemporary.c_str());
    (void)unlink(own.keyPath.c_str());
    return false;
  }
  // Both names are in place; a folder that cannot be synced only risks
  // making them again after a power loss.
  (void)SyncFolder(folder);
  return true;
}

}  // namespace

bool UseOwnCertificate(const std::string& folder, OwnCertificate* own, std::string* error) {
  own->certificatePath = folder + "/" + kOwnCertificateFile;
  own->keyPath = folder + "/" + kOwnKeyFile;
  own->made = false;
  if (mkdir(folder.c_str(), kFolderMode) != 0 && errno != EEXIST) {
    *error = base::SystemError("cannot create " + folder);
    return false;
  }
  const int certificate = Presence(own->certificatePath, error);
  const int key = Presence(own->keyPath, error);
  if (certificate < 0 || key < 0) return false;
  if (certificate == 1 && key == 1) return true;
  if (certificate != key) {
    const std::string& there = certificate == 1 ? own->certificatePath : own->keyPath;
    const std::string& missing = certificate == 1 ? own->keyPath : own->certificatePath;
    *error = "found " + there + " without " + missing +
             ": put both in place, or remove it to have a new self-signed certificate made";
    return false;
  }
  PemPair pair;
  if (!MakeSelfSigned(ReadMachineNames(), &pair, error) || !WritePair(folder, *own, &pair, error)) {
    return false;
  }
  own->made = true;
  return true;
}

}  // namespace zevo::server
