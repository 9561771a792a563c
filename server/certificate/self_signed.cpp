/*
 * Builds a key, a certificate signed with it and the PEM text of both in memory, writing no file.
 * MakeSelfSigned runs the steps in an order libcrypto depends on: the public key goes in before
 * the extensions, since the subject key identifier is a hash of it, and the signature comes last,
 * since it covers all the rest. Each libcrypto object it makes sits in an owning pointer, so an
 * early return frees it, and a libcrypto step that fails ends in Fail, which turns the error queue
 * into one message.
 */
#include "server/certificate/self_signed.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <functional>
#include <memory>

namespace zevo::server {
namespace {

// The free function is part of the deleter's type, so a pointer declared with it cannot be given
// another one at run time. unique_ptr does not call it for null.
template <typename T, void (*Free)(T*)>
struct Freer {
  void operator()(T* pointer) const { Free(pointer); }
};
using Key = std::unique_ptr<EVP_PKEY, Freer<EVP_PKEY, EVP_PKEY_free>>;
using Certificate = std::unique_ptr<X509, Freer<X509, X509_free>>;
using Extension = std::unique_ptr<X509_EXTENSION, Freer<X509_EXTENSION, X509_EXTENSION_free>>;
using Memory = std::unique_ptr<BIO, Freer<BIO, BIO_free_all>>;
using Number = std::unique_ptr<BIGNUM, Freer<BIGNUM, BN_free>>;

// Bits of the random serial number (RFC 5280 allows up to 20 bytes).
constexpr int kSerialBits = 127;
// Longest common name X.509 allows (RFC 5280, ub-common-name).
constexpr size_t kMaxCommonName = 64;

bool Fail(const std::string& step, std::string* error) {
  // The oldest error in the queue is the one nearest the cause. The rest are dropped below, so
  // that a later failure on this thread does not report them as its own.
  const unsigned long code = ERR_get_error();
  char text[256] = "";
  if (code != 0) ERR_error_string_n(code, text, sizeof text);
  ERR_clear_error();
  *error = "cannot make the server's certificate: " + step + (code != 0 ? std::string(": ") + text : "");
  return false;
}

// "DNS:a,DNS:b,IP:127.0.0.1,...": the subjectAltName of `names`.
std::string AltNames(const MachineNames& names) {
  std::string list;
  for (const std::string& host : names.hostNames) list += (list.empty() ? "" : ",") + ("DNS:" + host);
  // The comma needs no test here: MakeSelfSigned refuses an empty list of host names, so a DNS
  // entry already stands before the first address.
  for (const std::string& address : names.addresses) list += ",IP:" + address;
  return list;
}

bool AddExtension(X509* certificate, int nid, const std::string& value, std::string* error) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  // Issuer and subject are the same certificate, as self-signed means. The value "hash" takes the
  // public key from the subject given here.
  X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
  Extension extension(X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str()));
  // The certificate stores its own copy, so the extension is still freed on return; -1 appends it
  // after those already there.
  if (!extension || X509_add_ext(certificate, extension.get(), -1) != 1) {
    return Fail(std::string("extension ") + OBJ_nid2sn(nid) + " = " + value, error);
  }
  return true;
}

bool SetNameAndSerial(X509* certificate, const MachineNames& names, std::string* error) {
  // Counts bytes: a host name of 70 is cut to its first 64 here, while AltNames still gives it
  // whole. front() relies on the caller having checked that the list is not empty.
  const std::string common = names.hostNames.front().substr(0, kMaxCommonName);
  // Points into the certificate: the entries below change it in place, and it must not be freed
  // here.
  X509_NAME* subject = X509_get_subject_name(certificate);
  if (X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8,
                                 reinterpret_cast<const unsigned char*>(common.c_str()), -1, -1,
                                 0) != 1 ||
      X509_NAME_add_entry_by_txt(subject, "O", MBSTRING_UTF8,
                                 reinterpret_cast<const unsigned char*>("ZEVO administration"),
                                 -1, -1, 0) != 1 ||
      X509_set_issuer_name(certificate, subject) != 1) {
    return Fail("subject", error);
  }
  Number serial(BN_new());
  // At most 127 bits fit in 16 bytes with the highest bit clear, so the encoded number stays
  // positive without an extra zero byte.
  if (!serial || BN_rand(serial.get(), kSerialBits, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) != 1 ||
      BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(certificate)) == nullptr) {
    return Fail("serial number", error);
  }
  return true;
}

bool ToPem(const std::function<int(BIO*)>& write, std::string* pem, std::string* error,
           const char* what) {
  Memory memory(BIO_new(BIO_s_mem()));
  if (!memory || write(memory.get()) != 1) return Fail(std::string("PEM of the ") + what, error);
  char* data = nullptr;
  const long size = BIO_get_mem_data(memory.get(), &data);
  // The data still belongs to the BIO and has no terminating zero, so it is copied by its size
  // before the BIO is freed.
  pem->assign(data, static_cast<size_t>(size));
  return true;
}

}  // namespace

bool MakeSelfSigned(const MachineNames& names, PemPair* pair, std::string* error) {
  if (names.hostNames.empty()) {
    *error = "cannot make the server's certificate: no host name";
    return false;
  }
  Key key(EVP_EC_gen("P-256"));
  if (!key) return Fail("EC P-256 key", error);

  Certificate certificate(X509_new());
  if (!certificate || X509_set_version(certificate.get(), X509_VERSION_3) != 1 ||
      X509_gmtime_adj(X509_getm_notBefore(certificate.get()), 0) == nullptr ||
      X509_time_adj_ex(X509_getm_notAfter(certificate.get()), static_cast<int>(kSelfSignedValidDays),
                       0, nullptr) == nullptr ||
      X509_set_pubkey(certificate.get(), key.get()) != 1) {
    return Fail("certificate", error);
  }
  if (!SetNameAndSerial(certificate.get(), names, error)) return false;
  // A server's certificate, not an authority's: browsers refuse a CA
  // certificate used by a server. No key usage: one without keyCertSign
  // would make it not self-signed in OpenSSL's eyes, and keyCertSign is an
  // authority's.
  if (!AddExtension(certificate.get(), NID_basic_constraints, "critical,CA:FALSE", error) ||
      !AddExtension(certificate.get(), NID_ext_key_usage, "serverAuth", error) ||
      !AddExtension(certificate.get(), NID_subject_key_identifier, "hash", error) ||
      !AddExtension(certificate.get(), NID_subject_alt_name, AltNames(names), error)) {
    return false;
  }
  // Returns the length of the signature rather than 1, so only 0 means failure. Anything changed
  // in the certificate after this would make the signature wrong.
  if (X509_sign(certificate.get(), key.get(), EVP_sha256()) == 0) return Fail("signature", error);

  X509* made = certificate.get();
  EVP_PKEY* madeKey = key.get();
  // The key is converted only once the certificate has been. If the key then fails, the
  // certificate's text is already in the pair, so a caller must not use the pair after false.
  return ToPem([made](BIO* out) { return PEM_write_bio_X509(out, made); }, &pair->certificate,
               error, "certificate") &&
         ToPem(
             [madeKey](BIO* out) {
               return PEM_write_bio_PrivateKey(out, madeKey, nullptr, nullptr, 0, nullptr,
                                               nullptr);
             },
             &pair->key, error, "key");
}

}  // namespace zevo::server
