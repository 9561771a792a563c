#include "server/login/shadow_fingerprint.h"

#include <shadow.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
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

ShadowState StateOfEntry(const std::string& passwordField, long lastChange, long maxDays,
                         long expireDay) {
  ShadowState state;
  state.fingerprint = FingerprintOf(passwordField, lastChange);
  state.locked = !passwordField.empty() && (passwordField[0] == '!' || passwordField[0] == '*');
  if (expireDay >= 0) state.accountEndsOn = expireDay;
  if (lastChange == 0) {
    state.passwordEndsOn = 0;
  } else if (lastChange > 0 && maxDays >= 0) {
    state.passwordEndsOn = lastChange + maxDays + 1;
  }
  return state;
}

long TodayUtc() { return static_cast<long>(std::time(nullptr) / (24 * 60 * 60)); }

ShadowState ReadShadowState(const std::string& user) {
  std::vector<char> buffer(kFirstBuffer);
  for (;;) {
    spwd entry{};
    spwd* found = nullptr;
    const int error = getspnam_r(user.c_str(), &entry, buffer.data(), buffer.size(), &found);
    if (error == ERANGE && buffer.size() < kLargestBuffer) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    ShadowState state;
    state.fingerprint = error == 0 || error == ENOENT ? kNoShadowEntry : kUnreadableShadow;
    if (found != nullptr) {
      state = StateOfEntry(entry.sp_pwdp == nullptr ? "" : entry.sp_pwdp, entry.sp_lstchg,
                           entry.sp_max, entry.sp_expire);
    }
    explicit_bzero(buffer.data(), buffer.size());  // the hash goes no further
    return state;
  }
}

}  // namespace zevo::server
