#include "server/login/admin_group.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace zevo::server {
namespace {

// Buffer sizes for the *_r lookups: the system's hint, doubled on ERANGE up
// to a bound that no sane account database reaches.
constexpr size_t kFirstBuffer = 1024;
constexpr size_t kLargestBuffer = 1 << 20;

size_t FirstBufferSize(int name) {
  const long hint = sysconf(name);
  return hint > 0 ? static_cast<size_t>(hint) : kFirstBuffer;
}

bool AccountIds(const std::string& user, uid_t* uid, gid_t* gid) {
  std::vector<char> buffer(FirstBufferSize(_SC_GETPW_R_SIZE_MAX));
  for (;;) {
    passwd entry{};
    passwd* found = nullptr;
    const int error = getpwnam_r(user.c_str(), &entry, buffer.data(), buffer.size(), &found);
    if (error == ERANGE && buffer.size() < kLargestBuffer) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (error != 0 || found == nullptr) return false;
    *uid = entry.pw_uid;
    *gid = entry.pw_gid;
    return true;
  }
}

bool GroupId(const char* group, gid_t* gid) {
  std::vector<char> buffer(FirstBufferSize(_SC_GETGR_R_SIZE_MAX));
  for (;;) {
    struct group entry {};
    struct group* found = nullptr;
    const int error = getgrnam_r(group, &entry, buffer.data(), buffer.size(), &found);
    if (error == ERANGE && buffer.size() < kLargestBuffer) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (error != 0 || found == nullptr) return false;
    *gid = entry.gr_gid;
    return true;
  }
}

// The user's primary group and every group that lists it as a member.
bool GroupsOf(const std::string& user, gid_t primary, std::vector<gid_t>* groups) {
  int count = 16;
  for (;;) {
    groups->resize(static_cast<size_t>(count));
    const int wanted = count;
    if (getgrouplist(user.c_str(), primary, groups->data(), &count) >= 0) {
      groups->resize(static_cast<size_t>(count));
      return true;
    }
    // -1 with a larger count: the list did not fit. Anything else is a failure.
    if (count <= wanted || static_cast<size_t>(count) > kLargestBuffer) return false;
  }
}

}  // namespace

bool AccountUid(const std::string& user, uid_t* uid) {
  gid_t primary = 0;
  return AccountIds(user, uid, &primary);
}

bool IsAdministrator(const std::string& user) {
  uid_t uid = 0;
  gid_t primary = 0;
  gid_t administrators = 0;
  if (!AccountIds(user, &uid, &primary) || !GroupId(kAdministratorsGroup, &administrators)) {
    return false;
  }
  if (primary == administrators) return true;
  std::vector<gid_t> groups;
  if (!GroupsOf(user, primary, &groups)) return false;
  for (const gid_t gid : groups) {
    if (gid == administrators) return true;
  }
  return false;
}

}  // namespace zevo::server
