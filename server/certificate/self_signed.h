// A self-signed certificate for the server's HTTPS, made with OpenSSL's
// libcrypto: an EC P-256 key and an X.509 v3 certificate naming the
// machine's host names and addresses, for serving (not for signing others).
#pragma once

#include <string>

#include "server/certificate/machine_names.h"

namespace zevo::server {

// How long a made certificate is valid, from the moment it is made.
constexpr long kSelfSignedValidDays = 3650;

struct PemPair {
  std::string certificate;  // PEM "CERTIFICATE"
  std::string key;          // PEM "PRIVATE KEY" (PKCS #8, unencrypted)
};

// Makes a new key and a certificate for `names`. False, with `*error`, when
// libcrypto fails (the error names the step).
bool MakeSelfSigned(const MachineNames& names, PemPair* pair, std::string* error);

}  // namespace zevo::server
