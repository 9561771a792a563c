// Validation of a set request before anything is changed.
#include "common/log.h"
#include "common/request_values.h"
#include "module/smb_service_handler.h"

namespace {

enum class BasicType {
  kBoolean,
  kText,       // one UTF-8 line that fits the read buffer, no blank at either end
  kNameText,   // the same, but blanks only are left to the emptiness test
};

struct BasicTypeRule {
  const char* key;  // null ends the table
  BasicType type;
};

// The keys of every version, in the order they are tested: the texts, then
// the version's protocol switches (its row's), then these switches.
constexpr BasicTypeRule kTextRules[] = {
    {"wins", BasicType::kText},
    {"workgroup", BasicType::kNameText},
    {nullptr, BasicType::kBoolean},
};
constexpr BasicTypeRule kSwitchRules[] = {
    {"enable_op_lock", BasicType::kBoolean},
    {"enable_local_master_browser", BasicType::kBoolean},
    {nullptr, BasicType::kBoolean},
};

bool HasType(const Json::Value& value, BasicType type) {
  // Texts go into Samba's configuration as one UTF-8 line each, must fit
  // the buffer they are read back into and must read back as they were
  // sent (Samba trims the blanks around a value).
  if (type == BasicType::kBoolean) return value.isBool();
  if (!smb::IsSingleLineText(value) || !smb::IsUtf8Text(value) || !smb::FitsReadBuffer(value)) {
    return false;
  }
  return !smb::HasOuterBlanks(value) || (type == BasicType::kNameText && smb::IsBlankText(value));
}

bool Fits(const Json::Value& request, const char* key, BasicType type) {
  const Json::Value& value = request[key];
  return !smb::IsPresent(value) || HasType(value, type);
}

bool RulesFit(const Json::Value& request, const BasicTypeRule* rules) {
  for (const BasicTypeRule* rule = rules; rule->key != nullptr; ++rule) {
    if (!Fits(request, rule->key, rule->type)) return false;
  }
  return true;
}

// Every basic key of the version that `request` carries has its type.
bool BasicTypesFit(const Json::Value& request, const smb::VersionRow& version) {
  if (!RulesFit(request, kTextRules)) return false;
  for (const char* const* key = version.protocolSwitches; *key != nullptr; ++key) {
    if (!Fits(request, *key, BasicType::kBoolean)) return false;
  }
  return RulesFit(request, kSwitchRules);
}

}  // namespace

bool SMBServiceHandler::CheckData(const Json::Value& request, const smb::VersionRow& version) {
  // A parameter set that is not an object carries no enable_samba either;
  // testing the type first also keeps JsonCpp's member lookup from throwing.
  if (!request.isObject() || !request["enable_samba"].isBool()) {
    SMB_LOG(smb::line::kEnableSambaMissing, "%s:%d bool variable 'enable_samba' is missing.");
    SetError(smb::kErrorInvalidInput);
    return false;
  }
  if (!BasicTypesFit(request, version)) {
    SMB_LOG(version.invalidTypeLine, "%s:%d Invalid type of input.");
    SetError(smb::kErrorInvalidInput);
    return false;
  }
  // Blanks only would be read by Samba as an empty workgroup.
  const Json::Value& workgroup = request["workgroup"];
  if (smb::IsPresent(workgroup) && smb::IsBlankText(workgroup)) {
    SMB_LOG(smb::line::kWorkgroupEmpty, "%s:%d Workgroup is empty");
    SetError(smb::kErrorInvalidInput);
    return false;
  }
  if (!CheckAdvancedData(request)) {
    SMB_LOG(smb::line::kInvalidAdvanced, "%s:%d Invalid input of advanced option.");
    SetError(smb::kErrorInvalidInput);
    return false;
  }
  return true;
}
