/*
 * Turns the platform's numeric answers about the installed Samba into booleans and optional text.
 */
#include "common/samba_knowledge.h"

#include <ctype.h>
#include <strings.h>

#include "common/value_buffer.h"
#include "platform/samba_facts.h"

namespace smb {

// Any non-zero answer counts as known, a negative one too; SambaShipsVfsModule takes only a
// positive one.
bool SambaKnows(const char* parameter) { return ZEVOSambaParamKnown(parameter) != 0; }

std::optional<std::string> SambaDefault(const char* parameter) {
  char buffer[kValueBufferSize] = {};
  if (ZEVOSambaParamDefault(parameter, buffer, sizeof buffer) != 0) return std::nullopt;
  std::string value(buffer);
  // tolower is undefined for negative values other than EOF, hence the cast for bytes above 127.
  for (char& c : value) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return value;
}

bool SambaDefaultIs(const char* parameter, const char* value) {
  const std::optional<std::string> fallback = SambaDefault(parameter);
  // An unknown default equals nothing, not even "".
  return fallback && strcasecmp(fallback->c_str(), value) == 0;
}

bool SambaShipsVfsModule(const char* module) { return ZEVOSambaVfsModuleShipped(module) > 0; }

bool SambaBooleanTrue(const char* value) {
  static const char* const kTrue[] = {"yes", "true", "on", "1", nullptr};
  for (const char* const* word = kTrue; *word != nullptr; ++word) {
    if (strcasecmp(value, *word) == 0) return true;
  }
  return false;
}

}  // namespace smb
