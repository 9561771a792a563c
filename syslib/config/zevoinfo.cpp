/*
 * Sets or tests one key of a flat settings file through the INI editor and the parsed
 * configuration. Both work on the leading section "", so an entry below a [header] is neither
 * found nor changed.
 */
#include "syslib/config/zevoinfo.h"

#include "syslib/common/appliance_paths.h"
#include "syslib/config/config_cache.h"
#include "syslib/config/ini_document.h"
#include "syslib/common/last_error.h"
#include "platform/zevo_system_library.h"

namespace zevo::syslib {

bool SetInfoValue(const std::string& path, const std::string& key, const std::string& value) {
  return SetValueInFile(path, "", key, value, ValueStyle::kQuoted);
}

bool InfoValueIs(const std::string& path, const std::string& key, const std::string& value) {
  const std::shared_ptr<const ParsedConfig> config = ReadConfig(path.c_str());
  if (config == nullptr) return false;
  const std::string* found = config->Value("", key);
  // The match is exact, so "Yes" is not "yes"; an absent key matches nothing, not even "".
  return found != nullptr && *found == value;
}

}  // namespace zevo::syslib

extern "C" int VLIBCINFOSetKeyValue(const char* key, const char* value) {
  if (SYSLIB_FAULT("VLIBCINFOSetKeyValue", key)) return -1;
  // Null must stop here, since both become std::string below.
  if (key == nullptr || value == nullptr) {
    SYSLIB_ERROR(zevo::syslib::kErrInvalid);
    return -1;
  }
  return zevo::syslib::SetInfoValue(zevo::syslib::paths::kZevoInfo, key, value) ? 0 : -1;
}
