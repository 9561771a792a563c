// The string table: display texts by section and key, from a constant table.
#include "platform/string_bundle.h"

#include <cstring>
#include <string>

namespace {

struct TextRow {
  const char* section;  // group of texts, e.g. "network"
  const char* key;      // the text's name within its section
  const char* text;     // what people read
};

constexpr TextRow kTexts[] = {
    {"network", "cifs_oplock", "Opportunistic locking"},
    {nullptr, nullptr, nullptr},
};

}  // namespace

struct StringBundle::Impl {
  std::string section;
};

StringBundle::StringBundle(const char* section, const char*, const char*, const char*,
                           const char*, const char*)
    : impl_(new Impl{section ? section : ""}) {}

StringBundle::~StringBundle() { delete impl_; }

const char* StringBundle::Text(const char* key, const char* defaultText) {
  if (key == nullptr) return defaultText;
  for (const TextRow* row = kTexts; row->section != nullptr; ++row) {
    if (impl_->section == row->section && std::strcmp(key, row->key) == 0) return row->text;
  }
  return defaultText;
}
