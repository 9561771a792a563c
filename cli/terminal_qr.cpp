#include "cli/terminal_qr.h"

#include <qrencode.h>

namespace zevo::cli {
namespace {

constexpr int kQuietZone = 2;  // modules of light border, enough for phone readers

// The glyph of a cell whose upper and lower modules are dark or not. A
// terminal draws its text light on dark, so a light module is a filled half.
const char* Glyph(bool upperDark, bool lowerDark) {
  if (!upperDark && !lowerDark) return "\u2588";  // full block
  if (!upperDark) return "\u2580";                // upper half
  if (!lowerDark) return "\u2584";                // lower half
  return " ";
}

}  // namespace

std::string TerminalQrCode(const std::string& text) {
  QRcode* code = QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
  if (code == nullptr) return "";
  const int width = code->width;
  const auto dark = [code, width](int x, int y) {
    if (x < 0 || y < 0 || x >= width || y >= width) return false;
    return (code->data[y * width + x] & 1) != 0;
  };
  std::string out;
  for (int y = -kQuietZone; y < width + kQuietZone; y += 2) {
    for (int x = -kQuietZone; x < width + kQuietZone; ++x) out += Glyph(dark(x, y), dark(x, y + 1));
    out += '\n';
  }
  QRcode_free(code);
  return out;
}

}  // namespace zevo::cli
