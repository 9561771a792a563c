#include "server/login/random_token.h"

#include <sys/random.h>

#include <cerrno>
#include <stdexcept>

#include "base/errno_text.h"
#include "server/login/hex_text.h"

namespace zevo::server {
namespace {

constexpr size_t kTokenBytes = 32;  // 256 bits

void FillRandom(unsigned char* bytes, size_t count) {
  size_t filled = 0;
  while (filled < count) {
    const ssize_t got = getrandom(bytes + filled, count - filled, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      throw std::runtime_error(base::SystemError("getrandom failed"));
    }
    filled += static_cast<size_t>(got);
  }
}

}  // namespace

std::string RandomToken() {
  unsigned char bytes[kTokenBytes];
  FillRandom(bytes, sizeof bytes);
  return HexText(bytes, sizeof bytes);
}

bool TokensEqual(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    // Differing bits gather here and are never cleared, so the loop runs its full length; only
    // unequal sizes return early.
    difference = static_cast<unsigned char>(difference | (a[i] ^ b[i]));
  }
  return difference == 0;
}

}  // namespace zevo::server
