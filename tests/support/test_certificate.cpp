/*
 * Makes the two self-signed test certificates on first request and keeps them for the life of the
 * program. trusted() and untrusted() each build their certificate once, through a function-local
 * static, with make_certificate. That function creates a fresh P-256 key and a v3 certificate that
 * issues itself, then writes both as PEM into the directory temp_dir() creates on first use. The
 * directory is removed when its static is destroyed at exit. Every OpenSSL object and file is held
 * by a unique_ptr with a matching deleter, so a failing require() frees whatever was made before
 * it throws.
 */
#include "tests/support/test_certificate.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

namespace test_support {
namespace {

// Each deleter lets a unique_ptr release its OpenSSL object or file on every exit, including the
// exception thrown by require().
struct PkeyDeleter {
    void operator()(EVP_PKEY* key) const noexcept { EVP_PKEY_free(key); }
};
struct X509Deleter {
    void operator()(X509* cert) const noexcept { X509_free(cert); }
};
struct ExtensionDeleter {
    void operator()(X509_EXTENSION* ext) const noexcept { X509_EXTENSION_free(ext); }
};
struct FileCloser {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};

// If this throws while a function-local static is being built, that static stays uninitialised, so
// the next call to trusted() or untrusted() tries again.
void require(bool ok, const char* what) {
    if (!ok) {
        throw std::runtime_error(std::string("test certificate: ") + what);
    }
}

// The directory that holds every certificate of this process; removed at exit.
class TempDir {
  public:
    TempDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "morvane-tls-XXXXXX").string();
        // mkdtemp writes the random name over the XXXXXX inside the pattern's own buffer and
        // creates the directory with mode 0700, so only this user can read the key files.
        require(mkdtemp(pattern.data()) != nullptr, "mkdtemp");
        path_ = pattern;
    }
    ~TempDir() {
        // Uses the error_code overload so the destructor never throws at exit.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

const std::filesystem::path& temp_dir() {
    static TempDir dir;
    return dir.path();
}

void add_extension(X509* cert, int nid, const char* value) {
    // Both the issuer and the subject are this certificate, because it signs itself; the nodb
    // context has no configuration database behind the values.
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    std::unique_ptr<X509_EXTENSION, ExtensionDeleter> ext(
        X509V3_EXT_conf_nid(nullptr, &ctx, nid, value));
    require(ext != nullptr, "extension");
    require(X509_add_ext(cert, ext.get(), -1) == 1, "add extension");
}

TestCertificate make_certificate(const std::string& stem) {
    std::unique_ptr<EVP_PKEY, PkeyDeleter> key(EVP_EC_gen("P-256"));
    require(key != nullptr, "EC key");

    std::unique_ptr<X509, X509Deleter> cert(X509_new());
    require(cert != nullptr, "X509_new");
    // X.509 counts versions from zero, so 2 means v3, which extensions require.
    require(X509_set_version(cert.get(), 2) == 1, "version");
    unsigned char serial_bytes[8];
    require(RAND_bytes(serial_bytes, sizeof serial_bytes) == 1, "serial");
    // Clearing the top bit keeps the big-endian 64-bit value built below non-negative, as
    // certificate serials must be.
    serial_bytes[0] &= 0x7F;  // a positive serial
    long serial = 0;
    for (unsigned char byte : serial_bytes) {
        serial = (serial << 8) | byte;
    }
    require(ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial) == 1, "serial");
    // Starting an hour in the past keeps a check made straight away from falling before notBefore.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 60L * 60 * 24 * 30);
    require(X509_set_pubkey(cert.get(), key.get()) == 1, "public key");

    X509_NAME* name = X509_get_subject_name(cert.get());
    // The stem in O keeps the subjects of the two certificates apart; issuer and subject are the
    // same name.
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(stem.c_str()), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    require(X509_set_issuer_name(cert.get(), name) == 1, "issuer");

    // The extensions `openssl req -x509` gives, so the certificate is its own trust anchor.
    add_extension(cert.get(), NID_basic_constraints, "critical,CA:TRUE");
    add_extension(cert.get(), NID_subject_key_identifier, "hash");
    add_extension(cert.get(), NID_authority_key_identifier, "keyid:always");
    add_extension(cert.get(), NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    // Signing comes last because the signature covers every field and extension added above.
    require(X509_sign(cert.get(), key.get(), EVP_sha256()) > 0, "sign");

    TestCertificate result;
    result.cert_path = (temp_dir() / (stem + "-cert.pem")).string();
    result.key_path = (temp_dir() / (stem + "-key.pem")).string();
    {
        // Each file sits in its own block, so it is closed and flushed before the paths are
        // returned.
        std::unique_ptr<std::FILE, FileCloser> file(std::fopen(result.cert_path.c_str(), "wb"));
        require(file != nullptr, "open certificate file");
        require(PEM_write_X509(file.get(), cert.get()) == 1, "write certificate");
    }
    {
        std::unique_ptr<std::FILE, FileCloser> file(std::fopen(result.key_path.c_str(), "wb"));
        require(file != nullptr, "open key file");
        require(
            PEM_write_PrivateKey(file.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1,
            "write key");
    }
    return result;
}

}  // namespace

const TestCertificate& TestCertificate::trusted() {
    // Static initialisation is thread-safe in C++11, so concurrent first calls build one
    // certificate.
    static const TestCertificate cert = make_certificate("trusted");
    return cert;
}

const TestCertificate& TestCertificate::untrusted() {
    static const TestCertificate cert = make_certificate("untrusted");
    return cert;
}

}  // namespace test_support
