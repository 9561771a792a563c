// The server's own certificate: made once with the right names, modes and
// key, reused afterwards, never paired with a file that is missing; its
// fingerprint as openssl writes it; and the listeners that `serve` plans
// with and without --listen.
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "server/certificate/fingerprint.h"
#include "server/certificate/machine_names.h"
#include "server/certificate/own_certificate.h"
#include "server/serve/listeners.h"
#include "tests/support/file_text.h"
#include "tests/support/process.h"
#include "tests/support/temp_folder.h"

namespace zevo::server {
namespace {

namespace fs = std::filesystem;

using test::FileText;

// Returns the permission bits with setuid, setgid and sticky; the mask drops the file type, so the
// result compares with a plain 0600u. When stat fails, the zeroed struct gives 0 beside the
// recorded failure.
mode_t ModeOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

class OwnCertificateTest : public ::testing::Test {
 protected:
  // base_ must stay above folder_: members are initialised in declaration order and folder_ is
  // built from base_.
  test::TempFolder base_{"zevo-own-cert"};
  const std::string folder_ = base_.File("etc-zevo");  // made by the code under test
};

// Starts from a folder that does not exist yet, checks what was made on disk, then has OpenSSL
// parse both files, so the pair is judged as a TLS library would see it.
TEST_F(OwnCertificateTest, MadeForTheMachinesNamesWithAKeyOnlyRootReads) {
  OwnCertificate own;
  std::string error;
  ASSERT_TRUE(UseOwnCertificate(folder_, &own, &error)) << error;
  EXPECT_TRUE(own.made);
  EXPECT_EQ(own.certificatePath, folder_ + "/admin.crt");
  EXPECT_EQ(own.keyPath, folder_ + "/admin.key");
  EXPECT_EQ(ModeOf(folder_), 0755u);
  EXPECT_EQ(ModeOf(own.certificatePath), 0644u);
  EXPECT_EQ(ModeOf(own.keyPath), 0600u);
  EXPECT_FALSE(fs::exists(own.keyPath + ".new") || fs::exists(own.certificatePath + ".new"));

  FILE* file = fopen(own.certificatePath.c_str(), "r");
  ASSERT_NE(file, nullptr);
  X509* certificate = PEM_read_X509(file, nullptr, nullptr, nullptr);
  fclose(file);
  ASSERT_NE(certificate, nullptr);
  file = fopen(own.keyPath.c_str(), "r");
  ASSERT_NE(file, nullptr);
  EVP_PKEY* key = PEM_read_PrivateKey(file, nullptr, nullptr, nullptr);
  fclose(file);
  ASSERT_NE(key, nullptr);

  EXPECT_EQ(X509_check_private_key(certificate, key), 1) << "certificate and key do not match";
  EXPECT_EQ(X509_check_issued(certificate, certificate), X509_V_OK) << "not self-signed";
  EXPECT_EQ(X509_check_ca(certificate), 0) << "a server certificate must not be a CA's";
  // X509_cmp_current_time is negative for a past time, positive for a future one and 0 on error,
  // so the strict comparisons also reject a date that cannot be read.
  EXPECT_LT(X509_cmp_current_time(X509_get0_notBefore(certificate)), 0);
  EXPECT_GT(X509_cmp_current_time(X509_get0_notAfter(certificate)), 0);
  // The expected names are read from the machine that runs the test, so nothing here depends on a
  // fixed host name or address.
  const MachineNames names = ReadMachineNames();
  for (const std::string& host : names.hostNames) {
    EXPECT_EQ(X509_check_host(certificate, host.c_str(), host.size(), 0, nullptr), 1) << host;
  }
  for (const std::string& address : names.addresses) {
    EXPECT_EQ(X509_check_ip_asc(certificate, address.c_str(), 0), 1) << address;
  }
  // A name the certificate must not cover, without which one that matches every host would pass
  // the loop above. Exactly 0 is a mismatch, a negative result an error; the length 0 lets OpenSSL
  // measure the string.
  EXPECT_EQ(X509_check_host(certificate, "other.example", 0, 0, nullptr), 0);
  EVP_PKEY_free(key);
  X509_free(certificate);
}

// What the first start logs is what the README's openssl command prints.
TEST_F(OwnCertificateTest, FingerprintIsOpensslsAndEmptyWithoutACertificate) {
  OwnCertificate own;
  std::string error;
  ASSERT_TRUE(UseOwnCertificate(folder_, &own, &error)) << error;
  const test::ProcessResult openssl = test::RunProcess(
      {"/usr/bin/openssl", "x509", "-in", own.certificatePath, "-noout", "-fingerprint", "-sha256"});
  ASSERT_EQ(openssl.exitCode, 0) << openssl.err;
  const std::string fingerprint = Sha256Fingerprint(own.certificatePath);
  // 32 digest bytes at two hex digits and one separator each, less the separator after the last:
  // 95 characters.
  EXPECT_EQ(fingerprint.size(), 32u * 3 - 1) << fingerprint;
  EXPECT_EQ("sha256 Fingerprint=" + fingerprint + "\n", openssl.out);
  // The key file can be read but holds no certificate, the other path does not exist; both give an
  // empty string.
  EXPECT_EQ(Sha256Fingerprint(own.keyPath), "");
  EXPECT_EQ(Sha256Fingerprint(folder_ + "/missing.crt"), "");
}

TEST_F(OwnCertificateTest, ReusedAtTheNextStart) {
  OwnCertificate first;
  OwnCertificate second;
  std::string error;
  ASSERT_TRUE(UseOwnCertificate(folder_, &first, &error)) << error;
  // Both texts are kept before the second call, so a pair made anew and written over the first
  // would show as a difference.
  const std::string certificate = FileText(first.certificatePath);
  const std::string key = FileText(first.keyPath);
  ASSERT_TRUE(UseOwnCertificate(folder_, &second, &error)) << error;
  EXPECT_FALSE(second.made);
  EXPECT_EQ(FileText(second.certificatePath), certificate);
  EXPECT_EQ(FileText(second.keyPath), key);
}

TEST_F(OwnCertificateTest, HalfAPairOrAFolderInItsPlaceIsNamedAndNothingIsMade) {
  struct Case {
    const char* present;      // the file (or folder) put in place
    bool asFolder;
    const char* message;      // part of the error
  } cases[] = {
      {"admin.crt", false, "admin.crt without " },
      {"admin.key", false, "admin.key without "},
      {"admin.key", true, "admin.key is not a regular file"},
      {"admin.crt", true, "admin.crt is not a regular file"},
  };
  for (const Case& c : cases) {
    // Each case starts with an emptied folder, or an earlier case's file would complete the pair
    // and spoil the count.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    const std::string path = folder_ + "/" + c.present;
    if (c.asFolder) {
      fs::create_directory(path);
    } else {
      std::ofstream(path) << "the administrator's\n";
    }
    OwnCertificate own;
    std::string error;
    EXPECT_FALSE(UseOwnCertificate(folder_, &own, &error)) << c.present;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.present << ": " << error;
    // Counting entries catches a new file under any name, a temporary one included; the 1 is what
    // the case itself put there.
    size_t entries = 0;
    for (const auto& entry : fs::directory_iterator(folder_)) {
      (void)entry;
      ++entries;
    }
    EXPECT_EQ(entries, 1u) << c.present << ": something was made beside it";
    if (!c.asFolder) {
      EXPECT_EQ(FileText(path), "the administrator's\n");
    }
  }
}

TEST(ListenersTest, ExplicitListenIsAloneAndTheDefaultIsHttpsOnAllAndHttpOnLoopback) {
  ServeOptions explicitPlain;
  explicitPlain.listen = "127.0.0.1:0";
  // Copied after listen was set, so the two explicit cases differ only in their TLS files.
  ServeOptions explicitTls = explicitPlain;
  explicitTls.tlsCert = "/x.crt";
  explicitTls.tlsKey = "/x.key";
  ServeOptions defaultWithFiles;
  defaultWithFiles.tlsCert = "/x.crt";
  defaultWithFiles.tlsKey = "/x.key";
  struct Case {
    const char* name;
    ServeOptions options;
    std::vector<std::string> listens;  // "ADDR:PORT tls-cert"
  } cases[] = {
      {"--listen alone", explicitPlain, {"127.0.0.1:0 "}},
      {"--listen with TLS", explicitTls, {"127.0.0.1:0 /x.crt"}},
      {"no --listen, TLS files", defaultWithFiles, {"0.0.0.0:8443 /x.crt", "127.0.0.1:8470 "}},
  };
  for (const Case& c : cases) {
    std::vector<Listener> listeners;
    std::string notice;
    std::string error;
    ASSERT_TRUE(PlanListeners(c.options, &listeners, &notice, &error)) << c.name << ": " << error;
    std::vector<std::string> got;
    for (const Listener& listener : listeners) {
      got.push_back(listener.host + ":" + std::to_string(listener.port) + " " + listener.tlsCert);
    }
    // Comparing vectors checks number and order too: without --listen, HTTPS on 8443 comes before
    // plain HTTP on 8470.
    EXPECT_EQ(got, c.listens) << c.name;
    EXPECT_EQ(notice, "") << c.name;
  }
}

}  // namespace
}  // namespace zevo::server
