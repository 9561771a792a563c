/*
 * Screens the text character by character first, leaving only overflow and the limit to the
 * conversion.
 */
#include "history/history_numbers.h"

#include <charconv>

namespace zevo::history {

bool ParsePositive(const std::string& text, std::int64_t max, std::int64_t* value) {
  if (text.empty() || text[0] < '1' || text[0] > '9') return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  std::int64_t parsed = 0;
  const char* end = text.data() + text.size();
  const auto [last, status] = std::from_chars(text.data(), end, parsed);
  // Twenty digits pass the loop but overflow here; a refusal leaves `*value` untouched.
  if (status != std::errc() || last != end || parsed > max) return false;
  *value = parsed;
  return true;
}

}  // namespace zevo::history
