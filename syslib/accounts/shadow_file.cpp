#include "syslib/accounts/shadow_file.h"

#include <crypt.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

#include "base/unique_fd.h"
#include "syslib/common/atomic_file.h"
#include "syslib/common/last_error.h"

namespace zevo::syslib {
namespace {

constexpr int kShadowFields = 9;
constexpr int kPasswordField = 1;
constexpr int kLastChangeField = 2;
constexpr int kExpireField = 7;

// Password hashes are for root and the shadow group to read, whatever mode
// the file was left with: root owns it, the group stays, at most 0640.
constexpr FileModeRule kShadowModeRule{0640, 0640, true};

// Hash methods in order of preference, ended by null.
constexpr const char* kHashPrefixes[] = {"$y$", "$6$", nullptr};

// The lock that lckpwdf(3) takes: a write lock on the whole lock file. It is
// taken as an open-file-description lock, which conflicts with lckpwdf's
// lock in other processes and also with other threads of this one, and is
// polled up to the timeout instead of using lckpwdf's SIGALRM, which would
// disturb the host's own alarms.
class PasswordFileLock {
 public:
  bool Acquire(const std::string& path, int timeoutMs) {
    fd_.Reset(open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    if (!fd_.Valid()) {
      const int error = errno;
      SYSLIB_ERROR(ErrorCodeFromErrno(error));
      LogSystemFailure("lock", path, error);
      return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      struct flock whole {};
      whole.l_type = F_WRLCK;
      whole.l_whence = SEEK_SET;
      if (fcntl(fd_.Get(), F_OFD_SETLK, &whole) == 0) return true;
      if (errno != EAGAIN && errno != EACCES && errno != EINTR) {
        const int error = errno;
        SYSLIB_ERROR(ErrorCodeFromErrno(error));
        LogSystemFailure("lock", path, error);
        return false;
      }
      if (std::chrono::steady_clock::now() >= deadline) {
        SYSLIB_ERROR(kErrLocked);
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

 private:
  base::UniqueFd fd_;  // closing it releases the lock
};

std::vector<std::string> SplitFields(const std::string& line) {
  std::vector<std::string> fields;
  std::string::size_type start = 0;
  for (;;) {
    const std::string::size_type colon = line.find(':', start);
    fields.push_back(line.substr(start, colon - start));
    if (colon == std::string::npos) return fields;
    start = colon + 1;
  }
}

std::string JoinFields(const std::vector<std::string>& fields) {
  std::string line;
  for (size_t i = 0; i < fields.size(); ++i) line += (i ? ":" : "") + fields[i];
  return line;
}

void ApplyToFields(const ShadowUpdate& update, long today, std::vector<std::string>* fields) {
  if (fields->size() < kShadowFields) fields->resize(kShadowFields);
  if (update.setPassword) {
    (*fields)[kPasswordField] = update.passwordField;
    (*fields)[kLastChangeField] = std::to_string(today);
  }
  if (update.setExpiry) {
    (*fields)[kExpireField] = update.expiryDay < 0 ? "" : std::to_string(update.expiryDay);
  }
}

}  // namespace

bool HashPassword(const std::string& password, std::string* stored) {
  stored->clear();
  if (password.empty()) return true;
  char salt[CRYPT_GENSALT_OUTPUT_SIZE];
  const char* const* prefix = kHashPrefixes;
  while (*prefix != nullptr && crypt_gensalt_rn(*prefix, 0, nullptr, 0, salt, sizeof salt) == nullptr) {
    ++prefix;
  }
  if (*prefix == nullptr) {
    SYSLIB_ERROR(kErrIo);
    return false;
  }
  auto work = std::make_unique<crypt_data>();
  const char* hashed = crypt_r(password.c_str(), salt, work.get());
  // crypt_r reports failure with a text starting with "*".
  const bool ok = hashed != nullptr && hashed[0] != '*';
  if (ok) *stored = hashed;
  explicit_bzero(work.get(), sizeof *work);
  if (!ok) SYSLIB_ERROR(kErrIo);
  return ok;
}

std::string ApplyShadowUpdate(const std::string& shadowText, const std::string& name,
                              const ShadowUpdate& update, long today) {
  std::string result;
  bool found = false;
  std::string::size_type start = 0;
  while (start < shadowText.size()) {
    std::string::size_type end = shadowText.find('\n', start);
    const bool terminated = end != std::string::npos;
    if (!terminated) end = shadowText.size();
    const std::string line = shadowText.substr(start, end - start);
    std::vector<std::string> fields = SplitFields(line);
    if (!found && fields[0] == name) {
      found = true;
      ApplyToFields(update, today, &fields);
      result += JoinFields(fields);
    } else {
      result += line;
    }
    if (terminated) result += '\n';
    start = end + 1;
  }
  if (!found) {
    // useradd's defaults; an account with no password set is locked ("!").
    std::vector<std::string> fields = {name, "!", std::to_string(today), "0", "99999", "7", "", "", ""};
    ApplyToFields(update, today, &fields);
    if (!result.empty() && result.back() != '\n') result += '\n';
    result += JoinFields(fields) + "\n";
  }
  return result;
}

}  // namespace zevo::syslib

// The platform's shadow entry (platform/shadow_entry.h).
namespace zevo::platform {

using namespace syslib;  // NOLINT: the library's own parts

bool ValidAccountName(const std::string& name) {
  return !name.empty() && name.find_first_of(std::string(":\r\n\0", 4)) == std::string::npos;
}

bool UpdateShadowEntry(const PasswordFiles& files, const std::string& name,
                       const ShadowChange& change) {
  if (!ValidAccountName(name) || change.expiryDay < -1) {
    SYSLIB_ERROR(kErrInvalid);
    return false;
  }
  ShadowUpdate update;
  update.setPassword = change.setPassword;
  update.setExpiry = change.setExpiry;
  update.expiryDay = change.expiryDay;
  // Hash before locking: hashing is slow on purpose, the lock is shared.
  if (change.setPassword && !HashPassword(change.password, &update.passwordField)) return false;

  PasswordFileLock lock;
  if (!lock.Acquire(files.lock, files.lockTimeoutMs)) return false;
  std::string shadow;
  if (!ReadWholeFile(files.shadow, &shadow)) return false;
  const long today = static_cast<long>(std::time(nullptr) / (24 * 60 * 60));
  return ReplaceFileAtomically(files.shadow, ApplyShadowUpdate(shadow, name, update, today),
                               kShadowModeRule);
}

}  // namespace zevo::platform
