// Type checks of the advanced options of a set request.
#include "common/log.h"
#include "common/request_values.h"
#include "module/smb_service_handler.h"

namespace {

enum class AdvancedType {
  kBoolean,
  kText,  // a UTF-8 string on one line, no blank at either end: it becomes
          // one line of smbinfo.conf, read back trimmed
};

struct AdvancedTypeRule {
  const char* key;  // null ends the table
  AdvancedType type;
};

// In the order the keys are tested. The last four are booleans too: a
// number would be read as a switch and, never equal to the boolean that get
// reports, count as a change (and restart Samba) on every set.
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
    {"zevo_wildcard_search", AdvancedType::kBoolean},
    {"enable_durable_handles", AdvancedType::kBoolean},
    {"enable_smb2_leases", AdvancedType::kBoolean},
    {"enable_zevo_catia", AdvancedType::kBoolean},
    {nullptr, AdvancedType::kBoolean},
};

bool HasType(const Json::Value& value, AdvancedType type) {
  switch (type) {
    case AdvancedType::kBoolean:
      return value.isBool();
    case AdvancedType::kText:
      return smb::IsSingleLineText(value) && smb::IsUtf8Text(value) && !smb::HasOuterBlanks(value);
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
