// Whether bytes are well-formed UTF-8. Samba reads its configuration as
// UTF-8, so a text stored there must be.
#pragma once

#include <string>

namespace smb {

// True for well-formed UTF-8 (RFC 3629): no overlong forms, no surrogates,
// nothing above U+10FFFF, no sequence cut short.
bool IsValidUtf8(const std::string& text);

}  // namespace smb
