/*
 * Keeps a self-signed TLS certificate and its key in a folder, and makes a new pair when the
 * stored one no longer serves. ensureCertificate first asks whether the files on disk still fit
 * the wanted hosts; if not, it generates a key, builds and signs a certificate around it, turns
 * both into PEM text in memory and only then writes them out. OpenSSL objects are held by owning
 * pointers, so an early return at any step frees what was made. Failures come back as null, false,
 * an empty string or no value, without a reason.
 */
#include "demo_certificate.hpp"

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <system_error>

namespace qlm::demo {
namespace {

// Takes the free function as a template argument, so the pointers carry no extra data. The
// function has to return void, which BIO_free_all does and BIO_free does not.
template <class T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using ExtPtr = std::unique_ptr<X509_EXTENSION, Deleter<X509_EXTENSION, X509_EXTENSION_free>>;
using BnPtr = std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_free>>;

constexpr long validitySeconds = 365L * 24 * 3600;
constexpr long reuseMarginSeconds = 24L * 3600;

CertPtr readCertificate(const std::filesystem::path& path) {
  BioPtr bio(BIO_new_file(path.c_str(), "r"));
  if (!bio) return nullptr;
  return CertPtr(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
}

KeyPtr readKey(const std::filesystem::path& path) {
  BioPtr bio(BIO_new_file(path.c_str(), "r"));
  if (!bio) return nullptr;
  return KeyPtr(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
}

// Missing or unreadable files, a key that does not belong to the certificate, an end date too near
// or a host that is not covered each make the pair unusable. An empty host list passes the last
// test.
bool stillUsable(const CertificateFiles& files, const std::vector<std::string>& hosts) {
  CertPtr cert = readCertificate(files.certificate);
  KeyPtr key = readKey(files.privateKey);
  if (!cert || !key || X509_check_private_key(cert.get(), key.get()) != 1) return false;
  time_t soon = time(nullptr) + reuseMarginSeconds;
  // X509_cmp_time gives a positive value only when the end lies after soon, and 0 on an error, so
  // an unreadable date also counts as expired. With the one-day margin, a certificate with 20
  // hours left is replaced and one with 30 hours left is kept.
  if (X509_cmp_time(X509_get0_notAfter(cert.get()), &soon) <= 0) return false;
  for (const std::string& host : hosts) {
    if (X509_check_host(cert.get(), host.data(), host.size(), 0, nullptr) != 1) return false;
  }
  return true;
}

// The certificate is both issuer and subject in the context because it signs itself. Its public
// key must already be set, since the hash form of the subject key identifier is computed from it.
// X509_add_ext stores a copy, so ext is still freed here.
bool addExtension(X509* cert, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  ExtPtr ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str()));
  return ext && X509_add_ext(cert, ext.get(), -1) == 1;
}

bool setRandomSerial(X509* cert) {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) return false;
  bytes[0] &= 0x7f;  // a positive serial
  BnPtr bn(BN_bin2bn(bytes, sizeof bytes, nullptr));
  // Writes straight into the certificate's own serial number object, so nothing has to be set
  // back.
  return bn && BN_to_ASN1_INTEGER(bn.get(), X509_get_serialNumber(cert)) != nullptr;
}

CertPtr makeCertificate(EVP_PKEY* key, const std::vector<std::string>& hosts) {
  CertPtr cert(X509_new());
  // Versions count from zero, so 2 means X.509 v3, the version that allows extensions.
  if (!cert || X509_set_version(cert.get(), 2) != 1 || !setRandomSerial(cert.get())) return nullptr;
  // Starts an hour in the past, so a client whose clock runs slightly behind does not find the
  // certificate not yet valid.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), validitySeconds);
  if (X509_set_pubkey(cert.get(), key) != 1) return nullptr;
  // This name belongs to the certificate: the entries added below change it in place, and it must
  // not be freed.
  X509_NAME* name = X509_get_subject_name(cert.get());
  const std::string commonName = hosts.empty() ? std::string("localhost") : hosts.front();
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("Quellmoor demo portal"),
                             -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(commonName.c_str()), -1,
                             -1, 0);
  if (X509_set_issuer_name(cert.get(), name) != 1) return nullptr;
  std::string altNames;
  // Two hosts a.test and b.test give DNS:a.test,DNS:b.test.
  for (const std::string& host : hosts) altNames += (altNames.empty() ? "DNS:" : ",DNS:") + host;
  if (altNames.empty()) altNames = "DNS:localhost";
  // Its own anchor: tools given this file as their CA bundle accept it.
  if (!addExtension(cert.get(), NID_basic_constraints, "critical,CA:TRUE,pathlen:0") ||
      !addExtension(cert.get(), NID_key_usage, "critical,digitalSignature,keyCertSign") ||
      !addExtension(cert.get(), NID_ext_key_usage, "serverAuth") ||
      !addExtension(cert.get(), NID_subject_key_identifier, "hash") ||
      !addExtension(cert.get(), NID_subject_alt_name, altNames)) {
    return nullptr;
  }
  // The signature covers all the fields above, so it has to come last; a later change would make
  // it invalid. X509_sign returns the signature's size, or 0 on failure.
  if (X509_sign(cert.get(), key, EVP_sha256()) == 0) return nullptr;
  return cert;
}

// Written beside the target, then renamed over it, so a reader never sees half a file.
bool writeFileAtomically(const std::filesystem::path& path, mode_t mode, const std::string& contents) {
  std::filesystem::path temp = path;
  temp += ".tmp";
  ::unlink(temp.c_str());
  // O_EXCL refuses a file or link that appeared under this name since the unlink. The mode is
  // given at creation, so a private key is never on disk with wider permissions than asked for.
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return false;
  std::size_t written = 0;
  while (written < contents.size()) {
    ssize_t n = ::write(fd, contents.data() + written, contents.size() - written);
    if (n <= 0) {
      ::close(fd);
      ::unlink(temp.c_str());
      return false;
    }
    // write may take only part of the data, so the loop goes on from where it stopped.
    written += static_cast<std::size_t>(n);
  }
  // The data must reach the disk before the rename, or a crash could leave the final name pointing
  // at an incomplete file.
  bool ok = ::fsync(fd) == 0;
  // close stands before the && so that it runs even after a failed fsync; the other way round the
  // descriptor would leak.
  ok = ::close(fd) == 0 && ok;
  if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

std::string pemOf(int (*write)(BIO*, void*), void* object) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  if (!bio || write(bio.get(), object) != 1) return {};
  char* data = nullptr;
  // The memory belongs to the BIO, so it is copied into a string before the BIO is freed on
  // return.
  long size = BIO_get_mem_data(bio.get(), &data);
  return size > 0 ? std::string(data, static_cast<std::size_t>(size)) : std::string();
}

// Without a cipher the key is written unencrypted; the 0600 mode given by ensureCertificate is
// what keeps other users from reading it.
int writeKey(BIO* bio, void* key) {
  return PEM_write_bio_PrivateKey(bio, static_cast<EVP_PKEY*>(key), nullptr, nullptr, 0, nullptr, nullptr);
}
int writeCert(BIO* bio, void* cert) { return PEM_write_bio_X509(bio, static_cast<X509*>(cert)); }

}  // namespace

// A relative or empty path in either variable is passed over, so the folder does not depend on the
// directory the program was started in.
std::optional<std::filesystem::path> defaultCertificateFolder() {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  if (cache != nullptr && cache[0] == '/') return std::filesystem::path(cache) / "quellmoor-demo-portal";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::filesystem::path(home) / ".cache" / "quellmoor-demo-portal";
  return std::nullopt;
}

std::optional<CertificateFiles> ensureCertificate(const std::filesystem::path& folder,
                                                  const std::vector<std::string>& hosts) {
  CertificateFiles files{folder / "certificate.pem", folder / "private-key.pem"};
  if (stillUsable(files, hosts)) return files;
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  // create_directories also returns false for a folder that already exists, so the error code is
  // tested and not the result.
  if (error) return std::nullopt;
  KeyPtr key(EVP_EC_gen("P-256"));
  if (!key) return std::nullopt;
  CertPtr cert = makeCertificate(key.get(), hosts);
  if (!cert) return std::nullopt;
  std::string keyPem = pemOf(writeKey, key.get());
  std::string certPem = pemOf(writeCert, cert.get());
  if (keyPem.empty() || certPem.empty()) return std::nullopt;
  // Key first: a certificate on disk always has its key beside it.
  if (!writeFileAtomically(files.privateKey, 0600, keyPem) || !writeFileAtomically(files.certificate, 0644, certPem)) {
    // If only the certificate's write fails, the new key lies beside the old certificate.
    // stillUsable then finds that they do not match, and the next call makes a new pair.
    return std::nullopt;
  }
  return files;
}

}  // namespace qlm::demo
