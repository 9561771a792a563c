// Local accounts: records read from /etc/passwd, password and expiry written
// into /etc/shadow (shadow_file.h).
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "syslib/common/appliance_paths.h"
#include "syslib/common/atomic_file.h"
#include "syslib/common/last_error.h"
#include "syslib/accounts/shadow_file.h"
#include "platform/zevo_system_library.h"

using namespace zevo::syslib;

// An account of /etc/passwd.
struct ZEVOUSER {
  std::string name;
  unsigned long uid = 0;
  unsigned long gid = 0;
  std::string gecos;
  std::string home;
  std::string shell;
};

// The outcome of each item of a call: the account name and 0 or the error code.
struct VLIBCMRESULT {
  struct Item {
    std::string name;
    int code;
  };
  std::vector<Item> items;
};

// `count` records; the calls of this library use the first.
struct VLIBUSERSHADOW {
  std::vector<ShadowChange> records;
};

namespace {

constexpr int kPasswordLockTimeoutMs = 15000;  // as lckpwdf(3)

// Fills *user from the line of /etc/passwd that names `name`.
bool FindPasswdEntry(const std::string& path, const std::string& name, ZEVOUSER* user) {
  std::string passwd;
  if (!ReadWholeFile(path, &passwd)) return false;
  std::string::size_type start = 0;
  while (start < passwd.size()) {
    std::string::size_type end = passwd.find('\n', start);
    if (end == std::string::npos) end = passwd.size();
    std::vector<std::string> fields;
    for (std::string::size_type at = start;;) {
      const std::string::size_type colon = passwd.find(':', at);
      if (colon == std::string::npos || colon > end) {
        fields.push_back(passwd.substr(at, end - at));
        break;
      }
      fields.push_back(passwd.substr(at, colon - at));
      at = colon + 1;
    }
    if (fields.size() == 7 && fields[0] == name) {
      user->name = fields[0];
      user->uid = std::strtoul(fields[2].c_str(), nullptr, 10);
      user->gid = std::strtoul(fields[3].c_str(), nullptr, 10);
      user->gecos = fields[4];
      user->home = fields[5];
      user->shell = fields[6];
      return true;
    }
    start = end + 1;
  }
  SYSLIB_ERROR(kErrNotFound);
  return false;
}

// Clears a clear-text password before its memory is given back.
void Wipe(std::string* secret) {
  explicit_bzero(&(*secret)[0], secret->size());
  secret->clear();
}

}  // namespace

extern "C" {

int ZEVOUserGet(const char* name, ZEVOUSER** user) {
  if (user != nullptr) *user = nullptr;
  if (SYSLIB_FAULT("ZEVOUserGet", name)) return -1;
  if (name == nullptr || user == nullptr || !ValidAccountName(name)) {
    SYSLIB_ERROR(kErrInvalid);
    return -1;
  }
  auto* found = new (std::nothrow) ZEVOUSER;
  if (found == nullptr) {
    SYSLIB_ERROR(kErrNoMemory);
    return -1;
  }
  if (!FindPasswdEntry(paths::kPasswd, name, found)) {
    delete found;
    return -1;
  }
  *user = found;
  return 0;
}

void ZEVOUserFree(ZEVOUSER* user) {
  SYSLIB_COUNT_CALL("ZEVOUserFree");
  delete user;
}

VLIBCMRESULT* VLIBCMResultAlloc(void) {
  if (SYSLIB_FAULT("VLIBCMResultAlloc", nullptr)) return nullptr;
  auto* list = new (std::nothrow) VLIBCMRESULT;
  if (list == nullptr) SYSLIB_ERROR(kErrNoMemory);
  return list;
}

void VLIBCMResultFree(VLIBCMRESULT* list) {
  SYSLIB_COUNT_CALL("VLIBCMResultFree");
  delete list;
}

int VLIBUserShadowAlloc(VLIBUSERSHADOW** shadow, int count) {
  if (shadow != nullptr) *shadow = nullptr;
  if (SYSLIB_FAULT("VLIBUserShadowAlloc", nullptr)) return -1;
  if (shadow == nullptr || count < 1) {
    SYSLIB_ERROR(kErrInvalid);
    return -1;
  }
  auto* records = new (std::nothrow) VLIBUSERSHADOW;
  if (records == nullptr) {
    SYSLIB_ERROR(kErrNoMemory);
    return -1;
  }
  records->records.resize(static_cast<size_t>(count));
  *shadow = records;
  return 0;
}

void VLIBUserShadowFree(VLIBUSERSHADOW* shadow) {
  SYSLIB_COUNT_CALL("VLIBUserShadowFree");
  if (shadow == nullptr) return;
  for (ShadowChange& record : shadow->records) Wipe(&record.password);
  delete shadow;
}

int VLIBUserShadowExpiryDaySet(VLIBUSERSHADOW* shadow, int day) {
  if (SYSLIB_FAULT("VLIBUserShadowExpiryDaySet", nullptr)) return -1;
  if (shadow == nullptr || day < -1) {
    SYSLIB_ERROR(kErrInvalid);
    return -1;
  }
  shadow->records[0].setExpiry = true;
  shadow->records[0].expiryDay = day;
  return 0;
}

int VLIBUserShadowPasswordSet(VLIBUSERSHADOW* shadow, const char* password) {
  if (SYSLIB_FAULT("VLIBUserShadowPasswordSet", password)) return -1;
  if (shadow == nullptr || password == nullptr) {
    SYSLIB_ERROR(kErrInvalid);
    return -1;
  }
  ShadowChange& record = shadow->records[0];
  Wipe(&record.password);
  record.setPassword = true;
  record.password = password;
  return 0;
}

int ZEVOLocalAccountUserSetOne(const char* name, const ZEVOUSER* user,
                               const VLIBUSERSHADOW* shadow, VLIBCMRESULT** list) {
  if (SYSLIB_FAULT("ZEVOLocalAccountUserSetOne", name)) return -1;
  if (name == nullptr || user == nullptr || shadow == nullptr || user->name != name) {
    SYSLIB_ERROR(kErrInvalid);
    return -1;
  }
  const PasswordFiles files = {paths::kShadow, paths::kPasswordLock, kPasswordLockTimeoutMs};
  const bool stored = UpdateShadowEntry(files, name, shadow->records[0]);
  if (list != nullptr) {
    if (*list == nullptr) *list = new (std::nothrow) VLIBCMRESULT;
    if (*list != nullptr) (*list)->items.push_back({name, stored ? 0 : VLIBCErrGet()});
  }
  return stored ? 0 : -1;
}

}  // extern "C"
