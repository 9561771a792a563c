// Type checks of the advanced options of a set request.
#include "common/log.h"
#include "common/request_values.h"
#include "module/smb_service_handler.h"

namespace {

enum class AdvancedType {
  kBoolean,
  kText,            // a UTF-8 string on one line: it becomes one line of smbinfo.conf
  kConvertsToBool,  // applied through JSON's boolean conversion
};

struct AdvancedTypeRule {
  const char* key;  // null ends the table
  AdvancedType type;
};

// In the order the keys are tested. The last four carry no type of their own
// and are applied as booleans; a value that conversion refuses (a text, an
// array, an object) is refused here rather than met while applying.
// smb_encrypt_transport is tested when it is applied.
constexpr AdvancedTypeRule kAdvancedTypeRules[] = {
    {"enable_dirsort", AdvancedType::kBoolean},
    {"enable_symlink", AdvancedType::kBoolean},
    {"enable_widelink", AdvancedType::kBoolean},
    {"enable_msdfs", AdvancedType::kBoolean},
    {"enable_reset_on_zero_vc", AdvancedType::kBoolean},
    {"enable_enhance_log", AdvancedType::kBoolean},
    {"enable_vetofile", AdvancedType::kBoolean},
    {"vetofile", AdvancedType::kText},
    {"enable_mask", AdvancedType::kBoolean},
    {"disable_shadow_copy", AdvancedType::kBoolean},
    {"disable_strict_allocate", AdvancedType::kBoolean},
    {"zevo_wildcard_search", AdvancedType::kConvertsToBool},
    {"enable_durable_handles", AdvancedType::kConvertsToBool},
    {"enable_smb2_leases", AdvancedType::kConvertsToBool},
    {"enable_zevo_catia", AdvancedType::kConvertsToBool},
    {nullptr, AdvancedType::kBoolean},
};

bool HasType(const Json::Value& value, AdvancedType type) {
  switch (type) {
    case AdvancedType::kBoolean:
      return value.isBool();
    case AdvancedType::kText:
      return smb::IsSingleLineText(value) && smb::IsUtf8Text(value);
    case AdvancedType::kConvertsToBool:
      return smb::ConvertsToBool(value);
  }
  return false;
}

}  // namespace

bool SMBServiceHandler::CheckAdvancedData(const Json::Value& request) {
  // Anything but an object carries no option at all (and JsonCpp's member
  // lookup would throw on it).
  if (!request.isObject()) return true;
  for (const AdvancedTypeRule* rule = kAdvancedTypeRules; rule->key != nullptr; ++rule) {
    const Json::Value& value = request[rule->key];
    if (!smb::IsPresent(value) || HasType(value, rule->type)) continue;
    SMB_LOG(smb::line::kInvalidAdvancedType, "%s:%d Invalid type of input of advanced option.");
    SetError(smb::kErrorInvalidInput);
    return false;
  }
  return true;
}
