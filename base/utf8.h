// Whether bytes are well-formed UTF-8. Samba reads its configuration as
// UTF-8, so a text stored there must be.
#pragma once

#include <string>

namespace zevo::base {

// True for well-formed UTF-8 (RFC 3629): no overlong forms, no surrogates,
// nothing above U+10FFFF, no sequence cut short.
bool IsValidUtf8(const std::string& text);

// The length of the well-formed sequence that begins at byte `at` of
// `text` (1 for ASCII), 0 when none does (or `at` is past the end).
std::string::size_type Utf8SequenceAt(const std::string& text, std::string::size_type at);

}  // namespace zevo::base
