// A service's state and lock files.
#include "syslib/services/service_state.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "syslib/common/atomic_file.h"
#include "syslib/common/file_open.h"
#include "syslib/config/config_cache.h"
#include "syslib/services/service_files.h"

namespace zevo::syslib {
namespace {

constexpr char kEnabled[] = "enabled";
constexpr char kDisabled[] = "disabled";
constexpr std::size_t kMaxStateFileSize = 256;

}  // namespace

// Read through the parse cache (its text only), so that a state that did
// not change costs one lstat.
int ReadEnabledState(const std::string& stateFile, bool* enabled) {
  int error = 0;
  const std::shared_ptr<const ParsedConfig> state =
      ReadConfigQuietly(stateFile.c_str(), Links::kRefuse, &error);
  if (state == nullptr && error == ENOENT) {
    *enabled = false;
    return 0;
  }
  if (state == nullptr) return error;
  const std::string& text = state->Text();
  if (text.size() > kMaxStateFileSize) return EFBIG;
  const std::size_t end = text.find_last_not_of(" \t\r\n");
  *enabled = text.compare(0, end == std::string::npos ? 0 : end + 1, kEnabled) == 0;
  return 0;
}

bool WriteEnabledState(const std::string& stateFile, bool enabled) {
  return ReplaceFileAtomically(stateFile, std::string(enabled ? kEnabled : kDisabled) + "\n");
}

int ServiceLock::Acquire(const std::string& path, bool wait) {
  // Close-on-exec, or a daemon started under the lock would hold it for life.
  fd_.Reset(OpenOrCreateRegular(path, O_RDWR, 0644));
  if (!fd_.Valid()) return errno;
  while (flock(fd_.Get(), wait ? LOCK_EX : LOCK_EX | LOCK_NB) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

}  // namespace zevo::syslib
