// Reading the advanced options from /etc/samba/smbinfo.conf into the
// settings document.
#include <string.h>
#include <strings.h>

#include "advanced/option_hash.h"
#include "advanced/option_table.h"
#include "common/log.h"
#include "module/smb_service_handler.h"

namespace {

using smb::AdvancedOption;
using smb::OptionEntry;

bool EqualsAnyCase(const char* value, const char* expected) {
  return value != nullptr && strcasecmp(value, expected) == 0;
}

// Durable handles read as on only when "durable handles" does not say "no"
// and both locking entries do; a missing locking entry keeps them off.
bool DurableHandlesOn(const VLIBSZHASH* hash) {
  if (EqualsAnyCase(VLIBCSzHashGetValue(hash, "durable handles"), "no")) return false;
  return EqualsAnyCase(VLIBCSzHashGetValue(hash, "kernel share modes"), "no") &&
         EqualsAnyCase(VLIBCSzHashGetValue(hash, "posix locking"), "no");
}

bool SwitchOn(const AdvancedOption& option, const VLIBSZHASH* hash) {
  const OptionEntry& first = option.entries[0];
  const char* value = VLIBCSzHashGetValue(hash, first.key);
  switch (option.rule) {
    case smb::ReadRule::kContains:
      return value != nullptr && strstr(value, first.value) != nullptr;
    case smb::ReadRule::kEquals:
      return value != nullptr && strcmp(value, first.value) == 0;
    case smb::ReadRule::kEqualsAnyCase:
      return EqualsAnyCase(value, first.value);
    case smb::ReadRule::kAllEqual:
      for (const OptionEntry* entry = option.entries; entry->key != nullptr; ++entry) {
        const char* entryValue = VLIBCSzHashGetValue(hash, entry->key);
        if (entryValue == nullptr || strcmp(entryValue, entry->value) != 0) return false;
      }
      return true;
    case smb::ReadRule::kNotZero:
      return value != nullptr && strcmp(value, "0") != 0;
    case smb::ReadRule::kDurableHandles:
      return DurableHandlesOn(hash);
    case smb::ReadRule::kVerbatim:
      return false;
  }
  return false;
}

void ReadOption(Json::Value& document, const AdvancedOption& option, const VLIBSZHASH* hash) {
  if (option.type == smb::OptionType::kText) {
    const char* value = VLIBCSzHashGetValue(hash, option.entries[0].key);
    if (value != nullptr) document[option.jsonKey] = value;
  } else if (SwitchOn(option, hash)) {
    document[option.jsonKey] = true;
  }
}

// Anything but "no", "auto" or "force" reads as the default.
void ReadSmbEncrypt(Json::Value& document, const VLIBSZHASH* hash) {
  const char* value = VLIBCSzHashGetValue(hash, smb::kSmbEncryptKey);
  if (value == nullptr) return;
  const smb::SmbEncryptLevel* row = smb::FindSmbEncryptByConfValue(value);
  if (row != nullptr) document[smb::kSmbEncryptJsonKey] = row->level;
}

}  // namespace

bool SMBServiceHandler::GetAdvancedData(Json::Value& document, int version) {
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
  if (version == 3) document[smb::kSmbEncryptJsonKey] = smb::kSmbEncryptDefault;

  // A missing file or an empty section is no failure: the defaults stand.
  if (VLIBCFileGetSection(smb::kSmbInfoConf, smb::kSmbInfoSection, &hash) >= 0 &&
      hash != nullptr && hash->nItems > 0) {
    if (version == 3) ReadSmbEncrypt(document, hash);
    for (const AdvancedOption* option = smb::kAdvancedOptions; option->jsonKey != nullptr;
         ++option) {
      ReadOption(document, *option, hash);
    }
  }
  return true;
}
