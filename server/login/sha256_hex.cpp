#include "server/login/sha256_hex.h"

#include <openssl/evp.h>

#include <stdexcept>

#include "server/login/hex_text.h"

namespace zevo::server {

std::string Sha256Hex(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 failed");
  }
  return HexText(digest, size);
}

}  // namespace zevo::server
