// The configuration-file calls: sections, values and checks on files in the
// INI manner (ini_document.h), at whatever path the caller gives.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "syslib/common/atomic_file.h"
#include "syslib/config/config_cache.h"
#include "syslib/config/ini_document.h"
#include "syslib/common/last_error.h"
#include "syslib/common/read_record.h"
#include "syslib/common/sz_hash.h"
#include "syslib/common/text_buffer.h"
#include "platform/zevo_system_library.h"

namespace zevo::syslib {
namespace {

bool IsFormatBlank(char c) { return c == ' ' || c == '\t'; }

bool AllBlank(std::string_view text) {
  for (char c : text) {
    if (!IsFormatBlank(c)) return false;
  }
  return true;
}

// An entry line format: "%s" for the key, "%s" for the value, with only
// blanks around them and one "=" between, and an optional final "\n". Only
// such lines read back as the entry, so no other format is accepted.
struct LineFormat {
  std::string beforeKey;
  std::string betweenKeyAndValue;
  std::string afterValue;
};

bool ParseLineFormat(std::string_view format, LineFormat* parsed) {
  const size_t key = format.find("%s");
  const size_t value = key == std::string_view::npos ? key : format.find("%s", key + 2);
  if (value == std::string_view::npos) return false;
  std::string_view before = format.substr(0, key);
  std::string_view between = format.substr(key + 2, value - key - 2);
  std::string_view after = format.substr(value + 2);
  if (!after.empty() && after.back() == '\n') after.remove_suffix(1);
  const size_t equals = between.find('=');
  if (!AllBlank(before) || !AllBlank(after) || equals == std::string_view::npos ||
      !AllBlank(between.substr(0, equals)) || !AllBlank(between.substr(equals + 1))) {
    return false;
  }
  *parsed = {std::string(before), std::string(between), std::string(after)};
  return true;
}

// The section's lines, or false when an entry cannot be written as one line.
bool FormatSection(const VLIBSZHASH* hash, const LineFormat& format,
                   std::vector<std::string>* lines) {
  for (int i = 0; i < hash->nItems; ++i) {
    const char* key = nullptr;
    const char* value = nullptr;
    HashEntryAt(hash, i, &key, &value);
    if (!ValidKey(key) || !ValidValue(value, ValueStyle::kPlain)) {
      SYSLIB_ERROR(kErrInvalid);
      return false;
    }
    lines->push_back(format.beforeKey + key + format.betweenKeyAndValue + value +
                     format.afterValue);
  }
  return true;
}

}  // namespace
}  // namespace zevo::syslib

using namespace zevo::syslib;

extern "C" {

int VLIBCFileExist(const char* path) {
  if (SYSLIB_FAULT("VLIBCFileExist", path)) return 0;
  if (path == nullptr) {
    SYSLIB_ERROR(kErrInvalid);
    return 0;
  }
  // lstat: a symbolic link exists even when its target does not.
  struct stat info {};
  const bool exists = lstat(path, &info) == 0;
  read_record::NoteExists(path, exists);
  return exists ? 1 : 0;
}

int VLIBCFileGetSection(const char* path, const char* section, VLIBSZHASH** hash) {
  if (SYSLIB_FAULT("VLIBCFileGetSection", path)) return -1;
  if (path == nullptr || section == nullptr || hash == nullptr) {
    SYSLIB_ERROR(kErrInvalid);
    return -1;
  }
  const std::shared_ptr<const ParsedConfig> config = ReadConfig(path);
  if (config == nullptr) return -1;
  if (!config->HasSection(section)) {
    SYSLIB_ERROR(kErrNotFound);
    return -1;
  }
  for (const IniDocument::Entry* entry : config->SectionEntries(section)) {
    if (!HashSet(hash, CanonicalKey(entry->key).c_str(), entry->value.c_str())) return -1;
  }
  return 0;
}

int VLIBCFileAddSection(const char* path, const char* section, const VLIBSZHASH* hash,
                        const char* format) {
  if (SYSLIB_FAULT("VLIBCFileAddSection", path)) return 0;
  LineFormat lineFormat;
  if (path == nullptr || section == nullptr || !ValidHash(hash) || format == nullptr ||
      !ValidSection(section) || std::string_view(section).find_first_not_of(" \t") ==
                                    std::string_view::npos ||
      !ParseLineFormat(format, &lineFormat)) {
    SYSLIB_ERROR(kErrInvalid);
    return 0;
  }
  std::vector<std::string> lines;
  if (!FormatSection(hash, lineFormat, &lines)) return 0;
  IniDocument document;
  if (!ReadIniFile(path, &document, true)) return 0;
  document.ReplaceSection(section, lines);
  return ReplaceFileAtomically(path, document.Text()) ? 1 : 0;
}

int VLIBCFileGetSectionValue(const char* path, const char* section, const char* key,
                             char* buffer, size_t size) {
  if (SYSLIB_FAULT("VLIBCFileGetSectionValue", path)) return -1;
  if (path == nullptr || section == nullptr || key == nullptr || buffer == nullptr) {
    SYSLIB_ERROR(kErrInvalid);
    return -1;
  }
  const std::shared_ptr<const ParsedConfig> config = ReadConfig(path);
  if (config == nullptr) return -1;
  const std::string* value = config->Value(section, key);
  if (value == nullptr) {
    SYSLIB_ERROR(kErrNotFound);
    return -1;
  }
  return CopyToBuffer(*value, buffer, size) ? 0 : -1;
}

int VLIBCFileSetSectionValue(const char* path, const char* section, const char* key,
                             const char* value) {
  if (SYSLIB_FAULT("VLIBCFileSetSectionValue", path)) return -1;
  if (path == nullptr || section == nullptr || key == nullptr || value == nullptr) {
    SYSLIB_ERROR(kErrInvalid);
    return -1;
  }
  return SetValueInFile(path, section, key, value, ValueStyle::kPlain) ? 0 : -1;
}

int VLIBCFileCheckKeyValue(const char* path, const char* key, const char* value, int flags) {
  if (SYSLIB_FAULT("VLIBCFileCheckKeyValue", path)) return 0;
  if (path == nullptr || key == nullptr || value == nullptr || flags != 0) {
    SYSLIB_ERROR(kErrInvalid);
    return 0;
  }
  const std::shared_ptr<const ParsedConfig> config = ReadConfig(path);
  if (config == nullptr) return 0;
  // The value that counts in each section is its last occurrence there.
  for (const IniDocument::Entry* entry : config->CountingEntries(key)) {
    if (entry->value == value) return 1;
  }
  return 0;
}

}  // extern "C"
