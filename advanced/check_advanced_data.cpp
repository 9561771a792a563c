// Type checks of the advanced options of a set request.
#include "advanced/option_table.h"
#include "common/log.h"
#include "common/samba_knowledge.h"
#include "common/request_values.h"
#include "module/smb_service_handler.h"

namespace {

enum class AdvancedType {
  kBoolean,
  kSwitch,  // a boolean or a number, applied as a boolean (non-zero is on)
  kText,  // a UTF-8 string on one line, no blank at either end: it becomes
          // one line of smbinfo.conf, read back trimmed
};

struct AdvancedTypeRule {
  const char* key;  // null ends the table
  AdvancedType type;
};

// In the order the keys are tested. The last four take numbers as well, as
// switches: the apply step compares them as booleans, so a repeated 1 is no
// change. smb_encrypt_transport is tested when it is applied.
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
    {"zevo_wildcard_search", AdvancedType::kSwitch},
    {"enable_durable_handles", AdvancedType::kSwitch},
    {"enable_smb2_leases", AdvancedType::kSwitch},
    {"enable_zevo_catia", AdvancedType::kSwitch},
    {nullptr, AdvancedType::kBoolean},
};

bool HasType(const Json::Value& value, AdvancedType type) {
  switch (type) {
    case AdvancedType::kBoolean:
      return value.isBool();
    case AdvancedType::kSwitch:
      return value.isBool() || value.isNumeric();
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
  // Turning on what this Samba cannot do would be stored and do nothing;
  // leaving it off passes.
  for (const smb::AdvancedOption* option = smb::kAdvancedOptions; option->jsonKey != nullptr;
       ++option) {
    const Json::Value& value = request[option->jsonKey];
    if (!smb::ConvertsToBool(value) || !value.asBool() || smb::OptionAvailable(*option)) continue;
    SMB_LOG(smb::line::kOptionUnavailable, "%s:%d %s is not available on this Samba: %s",
            option->jsonKey, option->unavailableWhy);
    SetError(smb::kErrorInvalidInput);
    return false;
  }
  return true;
}

bool SMBServiceHandler::CheckAdvancedAgainstCurrent(const Json::Value& request,
                                                    const Json::Value& current) {
  if (!request.isObject() || smb::SambaKnows("enable veto files")) return true;
  const Json::Value& vetoSwitch = request["enable_vetofile"];
  if (!vetoSwitch.isBool() || !vetoSwitch.asBool()) return true;
  const Json::Value& list = request["vetofile"];
  const bool listSent = list.isString() && !list.asString().empty();
  if (listSent || !current["vetofile"].asString().empty()) return true;
  SMB_LOG(smb::line::kVetoWithoutList, "%s:%d enable_vetofile needs a vetofile list of names");
  SetError(smb::kErrorInvalidInput);
  return false;
}
