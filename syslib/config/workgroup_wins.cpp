// Workgroup and WINS server: Samba's own keys "workgroup" and "wins server"
// in section "global" of /etc/samba/smb.conf, so that Samba really uses
// them. The domain state comes from /etc/zevoinfo.conf.
#include <string>

#include "syslib/common/appliance_paths.h"
#include "syslib/config/config_cache.h"
#include "syslib/config/ini_document.h"
#include "syslib/common/last_error.h"
#include "syslib/common/text_buffer.h"
#include "platform/zevo_system_library.h"
#include "syslib/config/zevoinfo.h"

using namespace zevo::syslib;

namespace {

constexpr char kGlobal[] = "global";
constexpr char kWorkgroupKey[] = "workgroup";
constexpr char kWinsKey[] = "wins server";
constexpr char kSambaDefaultWorkgroup[] = "WORKGROUP";

// Copies the global value of `key` of smb.conf, or `fallback` when the key
// is absent; fails when smb.conf cannot be read or the buffer is too small.
int GetGlobalValue(const char* key, const char* fallback, char* buffer, size_t size) {
  if (buffer == nullptr || size == 0) {
    SYSLIB_ERROR(kErrInvalid);
    return -1;
  }
  const std::shared_ptr<const ParsedConfig> smbConf = ReadConfig(paths::kSmbConf);
  if (smbConf == nullptr) return -1;
  const std::string* value = smbConf->Value(kGlobal, key);
  return CopyToBuffer(value != nullptr ? *value : fallback, buffer, size) ? 0 : -1;
}

}  // namespace

extern "C" {

int ZEVOWorkgroupGet(char* buffer, size_t size) {
  if (SYSLIB_FAULT("ZEVOWorkgroupGet", nullptr)) return -1;
  return GetGlobalValue(kWorkgroupKey, kSambaDefaultWorkgroup, buffer, size);
}

int ZEVOWinsGet(char* buffer, size_t size) {
  if (SYSLIB_FAULT("ZEVOWinsGet", nullptr)) return -1;
  return GetGlobalValue(kWinsKey, "", buffer, size);
}

int ZEVOWorkgroupSet(const char* name) {
  if (SYSLIB_FAULT("ZEVOWorkgroupSet", name)) return -1;
  if (name == nullptr || *name == '\0') {
    SYSLIB_ERROR(kErrInvalid);
    return -1;
  }
  return SetValueInFile(paths::kSmbConf, kGlobal, kWorkgroupKey, name, ValueStyle::kPlain) ? 0
                                                                                          : -1;
}

int ZEVOWinsSet(const char* server) {
  if (SYSLIB_FAULT("ZEVOWinsSet", server)) return -1;
  if (server == nullptr) {
    SYSLIB_ERROR(kErrInvalid);
    return -1;
  }
  if (*server == '\0') return RemoveValueInFile(paths::kSmbConf, kGlobal, kWinsKey) ? 0 : -1;
  return SetValueInFile(paths::kSmbConf, kGlobal, kWinsKey, server, ValueStyle::kPlain) ? 0 : -1;
}

int ZEVOWinsIsJoined(void) {
  if (SYSLIB_FAULT("ZEVOWinsIsJoined", nullptr)) return 0;
  return InfoValueIs(paths::kZevoInfo, "domain_joined", "yes") ? 1 : 0;
}

int ZEVOWinsIsADServer(void) {
  if (SYSLIB_FAULT("ZEVOWinsIsADServer", nullptr)) return 0;
  return InfoValueIs(paths::kZevoInfo, "ad_server", "yes") ? 1 : 0;
}

int ZEVOWinsSetSectionKey(const char* section, const char* key, const char* value) {
  if (SYSLIB_FAULT("ZEVOWinsSetSectionKey", section)) return -1;
  if (section == nullptr || key == nullptr || value == nullptr || *section == '\0') {
    SYSLIB_ERROR(kErrInvalid);
    return -1;
  }
  return SetValueInFile(paths::kSmbConf, section, key, value, ValueStyle::kPlain) ? 0 : -1;
}

}  // extern "C"
