// A certificate's SHA-256 fingerprint, written as OpenSSL writes it
// (`openssl x509 -noout -fingerprint -sha256`: colon-separated upper-case
// hex), so that an administrator can compare what the server logs with
// what a browser shows.
#pragma once

#include <string>

namespace zevo::server {

// The fingerprint of the first certificate in PEM file `path`; "" when the
// file cannot be read or holds no certificate.
std::string Sha256Fingerprint(const std::string& path);

}  // namespace zevo::server
