#include "server/login/shadow_fingerprint.h"

#include <openssl/evp.h>
#include <shadow.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace zevo::server {
namespace {

constexpr size_t kFirstBuffer = 1024;
constexpr size_t kLargestBuffer = 1 << 20;

}  // namespace

std::string FingerprintOf(const std::string& passwordField, long lastChange) {
  const std::string text = passwordField + '\n' + std::to_string(lastChange);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha256(), nullptr) != 1) {
    return kUnreadableShadow;
  }
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < size; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0xF];
  }
  return hex;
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
