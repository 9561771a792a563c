#include "server/metrics/metrics_access.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/sha.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>

#include "base/unique_fd.h"

namespace zevo::server::metrics {
namespace {

// A token file is a line; anything longer is not one.
constexpr size_t kMaxTokenFile = 4096;

std::string Digest(const std::string& text) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
  return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}

bool StartsWithBearer(const std::string& header) {
  static const std::string kScheme = "bearer ";
  if (header.size() <= kScheme.size()) return false;
  for (size_t i = 0; i < kScheme.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(header[i])) != kScheme[i]) return false;
  }
  return true;
}

}  // namespace

std::string ReadToken(const std::string& path, std::string* why) {
  const base::UniqueFd file(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  const int fd = file.Get();
  if (fd < 0) {
    *why = path + " cannot be opened";
    return "";
  }
  struct stat info {};
  std::string text;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    *why = path + " is not a regular file";
  } else if (info.st_uid != geteuid() || (info.st_mode & 077) != 0) {
    *why = path + " must be this user's with mode 0600";
  } else if (info.st_size > static_cast<off_t>(kMaxTokenFile)) {
    *why = path + " is too long for a token";
  } else {
    text.resize(static_cast<size_t>(info.st_size));
    const ssize_t got = pread(fd, text.data(), text.size(), 0);
    text.resize(got < 0 ? 0 : static_cast<size_t>(got));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (text.size() < kMinTokenLength) {
      *why = path + " holds no token of at least " + std::to_string(kMinTokenLength) +
             " characters";
      text.clear();
    }
  }
  return text;
}

bool IsLoopbackAddress(const std::string& address) {
  in_addr v4{};
  if (inet_pton(AF_INET, address.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, address.c_str(), &v6) != 1) return false;
  if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
  return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
}

bool CarriesToken(const std::string& authorization, const std::string& token) {
  if (token.empty() || !StartsWithBearer(authorization)) return false;
  size_t start = 7;
  while (start < authorization.size() && authorization[start] == ' ') ++start;
  // Digests of equal length, compared whole: neither the token's length
  // nor the place of a first difference shows in the time taken.
  return CRYPTO_memcmp(Digest(authorization.substr(start)).data(), Digest(token).data(),
                       SHA256_DIGEST_LENGTH) == 0;
}

bool MayReadMetrics(bool loopbackListener, const std::string& authorization,
                    const std::string& tokenPath, std::string* trouble) {
  trouble->clear();
  if (loopbackListener) return true;
  return CarriesToken(authorization, ReadToken(tokenPath, trouble));
}

}  // namespace zevo::server::metrics
