/*
 * Remembers successful logins as a map from a keyed digest of user and address to the second of
 * the last success. Remember drops old pairs, makes room, stores the new time and saves; Knows
 * only reads. Both compute the digest before taking mutex_, which works because key_ does not
 * change after the constructor. The digests mean something only under that key, so key and pairs
 * are loaded and saved together.
 */
#include "server/login/known_logins.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "base/server_log.h"
#include "server/login/hex_text.h"
#include "server/login/known_logins_file.h"
#include "server/login/random_token.h"

namespace zevo::server {
namespace {

int64_t SecondsOf(KnownLogins::Clock::time_point time) {
  return std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
}

}  // namespace

KnownLogins::KnownLogins(std::string path) : path_(std::move(path)) {
  if (!path_.empty()) {
    KnownLoginsFile file;
    std::string error;
    if (ReadKnownLogins(path_, &file, &error)) {
      key_ = std::move(file.key);
      lastSuccess_ = std::move(file.pairs);
    } else if (!error.empty()) {
      base::LogServer("known logins start afresh: " + error);
    }
  }
  // Reached with an empty key when there is no path or no usable file. No pairs were loaded then,
  // so none is left that an older key made.
  if (key_.empty()) key_ = RandomToken();
  // A file of more pairs than the bound (written by hand) keeps the latest.
  while (lastSuccess_.size() > kMaxPairs) {
    // Trims the map in memory only; the file follows at the next Remember.
    lastSuccess_.erase(std::min_element(
        lastSuccess_.begin(), lastSuccess_.end(),
        [](const auto& a, const auto& b) { return a.second < b.second; }));
  }
}

std::string KnownLogins::DigestOf(const std::string& user, const std::string& address) const {
  // The NUL cannot be part of a name PAM takes: no two pairs give one text.
  const std::string text = user + '\0' + address;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (HMAC(EVP_sha256(), key_.data(), static_cast<int>(key_.size()),
           reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest,
           &size) == nullptr) {
    throw std::runtime_error("cannot hash a known login");
  }
  // SHA-256 gives 32 bytes, so the text has the 64 digits that ReadKnownLogins demands of a
  // digest.
  return HexText(digest, size);
}

void KnownLogins::Remember(const std::string& user, const std::string& address,
                           Clock::time_point now) {
  std::string digest = DigestOf(user, address);
  const std::lock_guard<std::mutex> lock(mutex_);
  const int64_t seconds = SecondsOf(now);
  const int64_t remembered = std::chrono::seconds(kRemembered).count();
  for (auto it = lastSuccess_.begin(); it != lastSuccess_.end();) {
    // A pair goes at exactly seven days: at an age of 604800 seconds it is erased, at 604799 it
    // stays. Knows draws the line at the same second.
    it = seconds - it->second >= remembered ? lastSuccess_.erase(it) : std::next(it);
  }
  // A pair already in the map only gets a new time and needs no room, so nothing is pushed out for
  // it.
  if (lastSuccess_.size() >= kMaxPairs && lastSuccess_.count(digest) == 0) {
    lastSuccess_.erase(std::min_element(
        lastSuccess_.begin(), lastSuccess_.end(),
        [](const auto& a, const auto& b) { return a.second < b.second; }));
  }
  lastSuccess_[std::move(digest)] = seconds;
  // Saved with mutex_ still held, so the file gets the successes in their order; a Knows called
  // meanwhile waits for the disk.
  SaveLocked();
}

bool KnownLogins::Knows(const std::string& user, const std::string& address,
                        Clock::time_point now) {
  const std::string digest = DigestOf(user, address);
  const std::lock_guard<std::mutex> lock(mutex_);
  const auto found = lastSuccess_.find(digest);
  if (found == lastSuccess_.end()) return false;
  // A pair past its time is reported as unknown but left in the map, for the next Remember to
  // erase.
  return SecondsOf(now) - found->second < std::chrono::seconds(kRemembered).count();
}

// A file that cannot be written leaves the pairs in memory: the logins go
// on, and the failure is logged once until a write succeeds again.
void KnownLogins::SaveLocked() {
  if (path_.empty()) return;
  std::string error;
  if (WriteKnownLogins(path_, KnownLoginsFile{key_, lastSuccess_}, &error)) {
    saveFailed_ = false;
    return;
  }
  if (!saveFailed_) base::LogServer("known logins kept in memory only: " + error);
  saveFailed_ = true;
}

}  // namespace zevo::server
