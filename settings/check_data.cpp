// Validation of a set request before anything is changed.
#include "common/log.h"
#include "common/request_values.h"
#include "module/smb_service_handler.h"

namespace {

// Versions a basic key is tested in, as a set of bits (1 << version).
constexpr unsigned kVersion1 = 1u << 1;
constexpr unsigned kVersion2 = 1u << 2;
constexpr unsigned kEveryVersion = ~0u;

enum class BasicType {
  kBoolean,
  kText,       // one UTF-8 line that fits the read buffer, no blank at either end
  kNameText,   // the same, but blanks only are left to the emptiness test
};

struct BasicTypeRule {
  const char* key;    // null ends the table
  BasicType type;
  unsigned versions;  // where the key belongs; elsewhere it is ignored
};

// In the order the keys are tested. The version 3 protocol keys are not
// here: the protocol step tests them when it uses them.
constexpr BasicTypeRule kBasicTypeRules[] = {
    {"wins", BasicType::kText, kEveryVersion},
    {"workgroup", BasicType::kNameText, kEveryVersion},
    {"enable_smb2_and_large_mtu", BasicType::kBoolean, kVersion1},
    {"enable_smb2", BasicType::kBoolean, kVersion2},
    {"enable_large_mtu", BasicType::kBoolean, kVersion2},
    {"enable_op_lock", BasicType::kBoolean, kEveryVersion},
    {"enable_local_master_browser", BasicType::kBoolean, kEveryVersion},
    {nullptr, BasicType::kBoolean, 0},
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

bool BelongsTo(const BasicTypeRule& rule, int version) {
  return version >= 0 && version < 32 && (rule.versions & (1u << version)) != 0;
}

}  // namespace

bool SMBServiceHandler::CheckData(const Json::Value& request, int version) {
  // A parameter set that is not an object carries no enable_samba either;
  // testing the type first also keeps JsonCpp's member lookup from throwing.
  if (!request.isObject() || !request["enable_samba"].isBool()) {
    SMB_LOG(smb::line::kEnableSambaMissing, "%s:%d bool variable 'enable_samba' is missing.");
    SetError(smb::kErrorInvalidInput);
    return false;
  }
  for (const BasicTypeRule* rule = kBasicTypeRules; rule->key != nullptr; ++rule) {
    const Json::Value& value = request[rule->key];
    if (!BelongsTo(*rule, version) || !smb::IsPresent(value) || HasType(value, rule->type)) {
      continue;
    }
    if (version == 1) {
      SMB_LOG(smb::line::kInvalidTypeV1, "%s:%d Invalid type of input.");
    } else {
      SMB_LOG(smb::line::kInvalidTypeV2V3, "%s:%d Invalid type of input.");
    }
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
