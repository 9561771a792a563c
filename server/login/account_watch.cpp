/*
 * Turns inotify events into a counter: the constructor watches the folder of each account file,
 * and Poll drains the queue and advances the counter for events that bear a watched name. A closed
 * descriptor marks the watch as unusable, and it is never reopened, so after one failure every
 * later Poll returns false.
 */
#include "server/login/account_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zevo::server {
namespace {

// Every way a file in the folder can change, or the folder itself go.
constexpr uint32_t kChanges = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO |
                              IN_CREATE | IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF;
constexpr uint32_t kWatchLost = IN_Q_OVERFLOW | IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF;

// "/etc/passwd" gives "/etc" and "passwd", "/passwd" gives "/" and "passwd", and a bare "passwd"
// gives "." as its folder.
void Split(const std::string& path, std::string* folder, std::string* name) {
  const size_t slash = path.rfind('/');
  *folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  *name = slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

AccountWatch::AccountWatch(const AccountFiles& files, bool enabled) {
  if (!enabled) return;
  // Non-blocking, because Poll reads until EAGAIN tells it that the queue is empty.
  fd_.Reset(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  if (!fd_.Valid()) return;
  for (const std::string* path : {&files.passwd, &files.group, &files.shadow, &files.nsswitch}) {
    std::string folder;
    std::string name;
    Split(*path, &folder, &name);
    names_.insert(name);
    // The same folder twice gives the same watch.
    if (inotify_add_watch(fd_.Get(), folder.c_str(), kChanges) < 0) {
      // With one folder unwatched, its changes would go unnoticed, so the whole watch is given up.
      fd_.Reset();
      return;
    }
  }
}

bool AccountWatch::Poll(uint64_t* generation) {
  if (!fd_.Valid()) return false;
  alignas(inotify_event) char buffer[8192];
  for (;;) {
    const ssize_t got = read(fd_.Get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == EAGAIN) break;
    if (got <= 0) {
      fd_.Reset();
      return false;
    }
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      // Events vary in length: the name follows the fixed part, and len includes its padding.
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if ((event->mask & kWatchLost) != 0) {
        fd_.Reset();
        return false;
      }
      // One write can add several steps, so callers may only compare generations for equality.
      // Names are not matched to their folder; a namesake elsewhere costs just a needless lookup.
      if (event->len > 0 && names_.count(event->name) > 0) ++generation_;
    }
  }
  *generation = generation_;
  return true;
}

}  // namespace zevo::server
