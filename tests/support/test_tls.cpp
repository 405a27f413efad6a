/*
 * Makes a throwaway P-256 certificate authority and a server certificate signed by it, using
 * OpenSSL, and writes both with the server key as PEM files. MakeTestTLS goes from CA key, to
 * self-signed CA with its extensions, to server key and certificate with alternative names from
 * `names`, to signing with the CA key, to files. Every OpenSSL failure goes through Check, which
 * throws, and the unique_ptr deleters then free the keys and certificates.
 */
#include "support/test_tls.h"

#include <arpa/inet.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <filesystem>
#include <memory>
#include <stdexcept>

namespace testing_support {
namespace {

// Lets unique_ptr free OpenSSL objects with their own free functions.
template <typename T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, Deleter<X509, X509_free>>;

void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test TLS: ") + what + " failed");
}

KeyPtr NewKey() {
  KeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
  Check(key != nullptr, "key generation");
  return key;
}

void AddExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The issuer and subject are set in the context so that "hash" and "keyid:always" can be
  // computed from their keys. The public key must therefore be set, and the issuer's subject key
  // identifier added, beforehand.
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  Check(ext != nullptr, "certificate extension");
  // X509_add_ext stores a copy, so the extension is freed here.
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

CertPtr NewCert(EVP_PKEY* key, const std::string& commonName) {
  CertPtr cert(X509_new());
  Check(cert != nullptr, "certificate");
  // Version value 2 means an X.509 v3 certificate, which extensions require.
  X509_set_version(cert.get(), 2);
  unsigned char serial[16];
  Check(RAND_bytes(serial, sizeof serial) == 1, "serial");
  // Clearing the top bit keeps the 16 random bytes a positive DER integer.
  serial[0] &= 0x7f;
  BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
  BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
  BN_free(bn);
  // Valid from one day before now, so a checker whose clock is up to a day behind still accepts
  // the certificate, until 30 days after now.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -24 * 3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 30L * 24 * 3600);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
  return cert;
}

void WritePem(const std::string& path, X509* cert, EVP_PKEY* key) {
  BIO* bio = BIO_new_file(path.c_str(), "w");
  Check(bio != nullptr, "writing a PEM file");
  // With no certificate the key is written instead, without encryption.
  bool ok = cert ? PEM_write_bio_X509(bio, cert) == 1
                 : PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
  BIO_free(bio);
  Check(ok, "writing a PEM file");
}

// `buf` holds 16 bytes, enough for an IPv6 address.
bool IsAddress(const std::string& name) {
  unsigned char buf[16];
  return inet_pton(AF_INET, name.c_str(), buf) == 1 || inet_pton(AF_INET6, name.c_str(), buf) == 1;
}

}  // namespace

TestTLS MakeTestTLS(const std::string& dir, const std::vector<std::string>& names) {
  std::filesystem::create_directories(dir);

  KeyPtr caKey = NewKey();
  CertPtr ca = NewCert(caKey.get(), "Test Authority");
  // Issuer equals subject: the authority is self-issued and signs itself.
  X509_set_issuer_name(ca.get(), X509_get_subject_name(ca.get()));
  AddExtension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE");
  AddExtension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
  AddExtension(ca.get(), ca.get(), NID_subject_key_identifier, "hash");
  Check(X509_sign(ca.get(), caKey.get(), EVP_sha256()) > 0, "signing the authority");

  KeyPtr key = NewKey();
  // The common name is the first name given, or "localhost" when `names` is empty.
  CertPtr cert = NewCert(key.get(), names.empty() ? std::string("localhost") : names.front());
  X509_set_issuer_name(cert.get(), X509_get_subject_name(ca.get()));
  std::string altNames;
  for (const auto& n : names) {
    if (!altNames.empty()) altNames += ",";
    altNames += (IsAddress(n) ? "IP:" : "DNS:") + n;
  }
  AddExtension(cert.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE");
  AddExtension(cert.get(), ca.get(), NID_key_usage, "critical,digitalSignature,keyEncipherment");
  AddExtension(cert.get(), ca.get(), NID_ext_key_usage, "serverAuth");
  if (!altNames.empty()) AddExtension(cert.get(), ca.get(), NID_subject_alt_name, altNames);
  AddExtension(cert.get(), ca.get(), NID_subject_key_identifier, "hash");
  // Taken from the authority's subject key identifier, added to the CA above.
  AddExtension(cert.get(), ca.get(), NID_authority_key_identifier, "keyid:always");
  Check(X509_sign(cert.get(), caKey.get(), EVP_sha256()) > 0, "signing the certificate");

  TestTLS out{dir + "/ca.pem", dir + "/server.pem", dir + "/server.key"};
  WritePem(out.caFile, ca.get(), nullptr);
  WritePem(out.certFile, cert.get(), nullptr);
  WritePem(out.keyFile, nullptr, key.get());
  return out;
}

}  // namespace testing_support
