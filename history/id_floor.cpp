#include "history/id_floor.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include "base/unique_fd.h"

namespace zevo::history {
namespace {

// Room for the decimal text of any positive int64 and a line feed.
constexpr int kFloorTextSize = 24;

std::int64_t ReadFrom(int fd) {
  char text[kFloorTextSize + 1] = {};
  const ssize_t size = pread(fd, text, kFloorTextSize, 0);
  if (size <= 0) return 0;
  char* end = nullptr;
  const long long floor = std::strtoll(text, &end, 10);
  return end != text && floor > 0 ? floor : 0;
}

}  // namespace

std::int64_t ReadIdFloor(const std::string& lockPath) {
  const base::UniqueFd fd(open(lockPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  return fd.Valid() ? ReadFrom(fd.Get()) : 0;
}

bool RaiseIdFloor(const std::string& lockPath, std::int64_t id) {
  // A descriptor of its own: the history lock's flock belongs to the lock's
  // open file, which closing this one leaves alone.
  const base::UniqueFd file(
      open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  const int fd = file.Get();
  if (fd < 0) return false;
  if (ReadFrom(fd) >= id) return true;
  const std::string text = std::to_string(id) + "\n";
  return pwrite(fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size()) &&
         ftruncate(fd, static_cast<off_t>(text.size())) == 0;
}

}  // namespace zevo::history
