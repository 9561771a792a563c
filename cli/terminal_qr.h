// A QR code drawn with text, for a phone's camera to read off the terminal.
#pragma once

#include <string>

namespace zevo::cli {

// `text` as a QR code (libqrencode), two modules a character cell with
// Unicode half blocks, dark on the terminal's light text, with its quiet
// zone. "" when it cannot be encoded.
std::string TerminalQrCode(const std::string& text);

}  // namespace zevo::cli
