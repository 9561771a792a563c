// The server's own certificate for HTTPS, kept under /etc/zevo: used as it
// is when it is there (one the administrator put in place, or one made at an
// earlier start), made self-signed when neither file is there.
#pragma once

#include <string>

namespace zevo::server {

// The folder of the server's own certificate; under --root, the tree's.
constexpr char kOwnCertificateFolder[] = "/etc/zevo";
constexpr char kOwnCertificateFile[] = "admin.crt";  // PEM, mode 0644
constexpr char kOwnKeyFile[] = "admin.key";          // PEM, mode 0600, root's

struct OwnCertificate {
  std::string certificatePath;
  std::string keyPath;
  bool made = false;  // made at this start, rather than found
};

// Finds or makes the certificate and key in `folder` (created 0755 when
// missing). False, with `*error` naming the file, when only one of the two
// is there (nothing is made then: the other may be the administrator's),
// when one is not a regular file, or when making or writing them fails
// (nothing is left half-written).
bool UseOwnCertificate(const std::string& folder, OwnCertificate* own, std::string* error);

}  // namespace zevo::server
