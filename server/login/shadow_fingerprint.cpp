#include "server/login/shadow_fingerprint.h"

#include <shadow.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "server/login/sha256_hex.h"

namespace zevo::server {
namespace {

constexpr size_t kFirstBuffer = 1024;
constexpr size_t kLargestBuffer = 1 << 20;

}  // namespace

std::string FingerprintOf(const std::string& passwordField, long lastChange) {
  try {
    return Sha256Hex(passwordField + '\n' + std::to_string(lastChange));
  } catch (const std::runtime_error&) {
    return kUnreadableShadow;
  }
}

std::string ShadowFingerprint(const std::string& user) {
  std::vector<char> buffer(kFirstBuffer);
  for (;;) {
    spwd entry{};
    spwd* found = nullptr;
    const int error = getspnam_r(user.c_str(), &entry, buffer.data(), buffer.size(), &found);
    if (error == ERANGE && buffer.size() < kLargestBuffer) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    std::string fingerprint = error == 0 || error == ENOENT ? kNoShadowEntry : kUnreadableShadow;
    if (found != nullptr) {
      fingerprint = FingerprintOf(entry.sp_pwdp == nullptr ? "" : entry.sp_pwdp, entry.sp_lstchg);
    }
    explicit_bzero(buffer.data(), buffer.size());  // the hash goes no further
    return fingerprint;
  }
}

}  // namespace zevo::server
