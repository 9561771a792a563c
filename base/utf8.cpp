// A strict UTF-8 check, by the table of well-formed byte sequences of the
// Unicode standard (chapter 3, table 3-7).
#include "base/utf8.h"

#include <cstdint>
#include <cstring>

namespace zevo::base {

namespace {

// The bytes a sequence may continue with after its lead byte: the second
// byte's range depends on the lead, every later byte is 0x80..0xBF.
struct SequenceRule {
  unsigned char leadFirst;
  unsigned char leadLast;
  int length;                // bytes in the sequence, lead included
  unsigned char secondFirst;
  unsigned char secondLast;
};

constexpr SequenceRule kSequenceRules[] = {
    {0xC2, 0xDF, 2, 0x80, 0xBF},
    {0xE0, 0xE0, 3, 0xA0, 0xBF},  // no overlong forms
    {0xE1, 0xEC, 3, 0x80, 0xBF},
    {0xED, 0xED, 3, 0x80, 0x9F},  // no surrogates
    {0xEE, 0xEF, 3, 0x80, 0xBF},
    {0xF0, 0xF0, 4, 0x90, 0xBF},  // no overlong forms
    {0xF1, 0xF3, 4, 0x80, 0xBF},
    {0xF4, 0xF4, 4, 0x80, 0x8F},  // nothing above U+10FFFF
    {0, 0, 0, 0, 0},
};

const SequenceRule* RuleFor(unsigned char lead) {
  for (const SequenceRule* rule = kSequenceRules; rule->length != 0; ++rule) {
    if (lead >= rule->leadFirst && lead <= rule->leadLast) return rule;
  }
  return nullptr;
}

bool InRange(unsigned char byte, unsigned char first, unsigned char last) {
  return byte >= first && byte <= last;
}

}  // namespace

std::string::size_type Utf8SequenceAt(const std::string& text, std::string::size_type at) {
  const std::string::size_type size = text.size();
  if (at >= size) return 0;
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) return 1;
  const SequenceRule* rule = RuleFor(lead);
  if (rule == nullptr || size - at < static_cast<std::string::size_type>(rule->length)) {
    return 0;
  }
  if (!InRange(static_cast<unsigned char>(text[at + 1]), rule->secondFirst, rule->secondLast)) {
    return 0;
  }
  for (int i = 2; i < rule->length; ++i) {
    if (!InRange(static_cast<unsigned char>(text[at + static_cast<unsigned>(i)]), 0x80, 0xBF)) {
      return 0;
    }
  }
  return static_cast<std::string::size_type>(rule->length);
}

bool IsValidUtf8(const std::string& text) {
  // Runs of ASCII, the most of any text here, eight bytes at a time.
  constexpr uint64_t kHighBits = 0x8080808080808080u;
  for (std::string::size_type at = 0; at < text.size();) {
    uint64_t word;
    if (text.size() - at >= sizeof word) {
      std::memcpy(&word, text.data() + at, sizeof word);
      if ((word & kHighBits) == 0) {
        at += sizeof word;
        continue;
      }
    }
    const std::string::size_type length = Utf8SequenceAt(text, at);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

}  // namespace zevo::base
