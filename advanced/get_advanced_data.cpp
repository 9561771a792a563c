// Reading the advanced options from /etc/samba/smbinfo.conf into the
// settings document, as this Samba runs them: an absent entry is Samba's
// default, and an entry Samba does not know is as good as absent.
#include <string.h>
#include <strings.h>

#include <optional>
#include <string>

#include "advanced/option_hash.h"
#include "advanced/option_table.h"
#include "advanced/vfs_objects.h"
#include "common/log.h"
#include "common/samba_knowledge.h"
#include "module/smb_service_handler.h"

namespace {

using smb::AdvancedOption;
using smb::OptionEntry;

// What Samba takes for `key`: the file's entry, else its default; nullopt
// when Samba ignores the key or `withDefault` is false and the file has none.
std::optional<std::string> Effective(const VLIBSZHASH* hash, const char* key, bool withDefault) {
  if (!smb::SambaKnows(key)) return std::nullopt;
  const char* value = VLIBCSzHashGetValue(hash, key);
  if (value != nullptr) return std::string(value);
  if (!withDefault) return std::nullopt;
  return smb::SambaDefault(key);
}

bool EqualsAnyCase(const std::optional<std::string>& value, const char* expected) {
  return value && strcasecmp(value->c_str(), expected) == 0;
}

// Durable handles read as on only when "durable handles" does not say "no"
// and both locking entries do; a locking entry Samba leaves on keeps them off.
bool DurableHandlesOn(const VLIBSZHASH* hash) {
  if (EqualsAnyCase(Effective(hash, "durable handles", true), "no")) return false;
  return EqualsAnyCase(Effective(hash, "kernel share modes", true), "no") &&
         EqualsAnyCase(Effective(hash, "posix locking", true), "no");
}

bool SwitchOn(const AdvancedOption& option, const VLIBSZHASH* hash) {
  const OptionEntry& first = option.entries[0];
  const bool withDefault = option.rule != smb::ReadRule::kNotZero;
  const std::optional<std::string> value = Effective(hash, first.key, withDefault);
  switch (option.rule) {
    case smb::ReadRule::kContains:
      return value && strstr(value->c_str(), first.value) != nullptr;
    case smb::ReadRule::kEquals:
      return value && *value == first.value;
    case smb::ReadRule::kEqualsAnyCase:
      return EqualsAnyCase(value, first.value);
    case smb::ReadRule::kAllEqual:
      for (const OptionEntry* entry = option.entries; entry->key != nullptr; ++entry) {
        const std::optional<std::string> entryValue = Effective(hash, entry->key, true);
        if (!entryValue || *entryValue != entry->value) return false;
      }
      return true;
    case smb::ReadRule::kNotZero:
      return value && *value != "0";
    case smb::ReadRule::kDurableHandles:
      return DurableHandlesOn(hash);
    case smb::ReadRule::kVerbatim:
      return false;
  }
  return false;
}

// An option whose parameter Samba does not know: on when its VFS module is
// in "vfs objects"; the veto switch, when the list itself is there.
bool SubstituteOn(const AdvancedOption& option, const VLIBSZHASH* hash) {
  if (smb::OptionUsesVfsModule(option)) {
    return smb::HasVfsModule(VLIBCSzHashGetValue(hash, smb::kVfsObjectsKey), option.vfsModule);
  }
  if (strcmp(option.jsonKey, "enable_vetofile") == 0) {
    const char* list = VLIBCSzHashGetValue(hash, "veto files");
    return list != nullptr && list[0] != '\0';
  }
  return false;
}

void ReadOption(Json::Value& document, const AdvancedOption& option, const VLIBSZHASH* hash) {
  if (option.type == smb::OptionType::kText) {
    const char* value = VLIBCSzHashGetValue(hash, option.entries[0].key);
    if (value != nullptr) document[option.jsonKey] = value;
  } else if (smb::SambaKnows(option.entries[0].key) ? SwitchOn(option, hash)
                                                    : SubstituteOn(option, hash)) {
    document[option.jsonKey] = true;
  }
}

// Anything but "no", "auto" or "force" reads as the default.
void ReadSmbEncrypt(Json::Value& document, const VLIBSZHASH* hash) {
  const char* value = VLIBCSzHashGetValue(hash, smb::kSmbEncryptKey);
  if (value == nullptr) return;
  // The match is exact, so "Force" finds no row and the default level 1 set by the caller stays.
  const smb::SmbEncryptLevel* row = smb::FindSmbEncryptByConfValue(value);
  if (row != nullptr) document[smb::kSmbEncryptJsonKey] = row->level;
}

}  // namespace

bool SMBServiceHandler::GetAdvancedData(Json::Value& document, const smb::VersionRow& version) {
  smb::OptionHash owner(smb::kSmbInfoHashSize);
  VLIBSZHASH*& hash = owner.pointer();
  if (hash == nullptr) {
    SMB_LOG(smb::line::kReadAdvancedHashAlloc, "%s:%d Failed to call VLIBCSzHashAlloc().");
    return false;
  }

  for (const AdvancedOption* option = smb::kAdvancedOptions; option->jsonKey != nullptr;
       ++option) {
    document[option->jsonKey] = smb::DefaultOptionValue(*option);
  }
  if (version.encryption) document[smb::kSmbEncryptJsonKey] = smb::kSmbEncryptDefault;

  // A missing file or an empty section is no failure: Samba's defaults stand.
  (void)VLIBCFileGetSection(smb::kSmbInfoConf, smb::kSmbInfoSection, &hash);
  if (hash == nullptr) return true;
  if (version.encryption) ReadSmbEncrypt(document, hash);
  for (const AdvancedOption* option = smb::kAdvancedOptions; option->jsonKey != nullptr;
       ++option) {
    ReadOption(document, *option, hash);
  }
  return true;
}
