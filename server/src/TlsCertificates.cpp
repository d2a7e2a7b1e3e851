#include "TlsCertificates.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace train {

namespace {

namespace fs = std::filesystem;

struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertFree {
    void operator()(X509* c) const { X509_free(c); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

std::string OpenSslError(const std::string& what) {
    unsigned long code = ERR_get_error();
    char text[256] = "unknown error";
    if (code) ERR_error_string_n(code, text, sizeof text);
    return what + ": " + text;
}

bool AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext) return false;
    bool ok = X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    return ok;
}

Result<Cert> MakeCertificate(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey, int days,
                             bool isCa) {
    Cert cert(X509_new());
    if (!cert) return Result<Cert>::Failure(OpenSslError("X509_new"));
    X509_set_version(cert.get(), 2);
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    serial[0] &= 0x7F; // positive
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
    BN_free(bn);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), static_cast<long>(days) * 86400);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Train local server"),
                               -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    X509* signer = issuer ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    bool ok = true;
    if (isCa) {
        ok = AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE,pathlen:0") &&
             AddExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign") &&
             AddExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
    } else {
        ok = AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE") &&
             AddExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature,keyEncipherment") &&
             AddExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth") &&
             AddExtension(cert.get(), signer, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1,IP:::1") &&
             AddExtension(cert.get(), signer, NID_authority_key_identifier, "keyid");
    }
    if (!ok) return Result<Cert>::Failure(OpenSslError("certificate extension"));
    if (X509_sign(cert.get(), issuerKey, EVP_sha256()) == 0) return Result<Cert>::Failure(OpenSslError("X509_sign"));
    return cert;
}

Status WritePem(const std::string& path, bool privateFile, const std::function<bool(FILE*)>& write) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, privateFile ? 0600 : 0644);
    if (fd < 0) return Status::Failure("cannot write " + path);
    if (privateFile) ::fchmod(fd, 0600);
    FILE* file = ::fdopen(fd, "w");
    if (!file) {
        ::close(fd);
        return Status::Failure("cannot write " + path);
    }
    bool ok = write(file);
    ok = std::fclose(file) == 0 && ok;
    return ok ? Status() : Status::Failure("cannot write " + path);
}

} // namespace

Result<TlsFiles> TlsCertificates::Given(const std::string& certFile, const std::string& keyFile) {
    std::error_code ec;
    if (!fs::is_regular_file(certFile, ec)) return Result<TlsFiles>::Failure("no certificate file " + certFile);
    if (!fs::is_regular_file(keyFile, ec)) return Result<TlsFiles>::Failure("no key file " + keyFile);
    return TlsFiles{"", certFile, keyFile, false};
}

Result<TlsFiles> TlsCertificates::EnsureLocal(const std::string& dataDir) {
    using R = Result<TlsFiles>;
    const std::string folder = dataDir + "/tls";
    TlsFiles files{folder + "/ca.pem", folder + "/server.pem", folder + "/server.key", false};
    std::error_code ec;
    if (fs::is_regular_file(files.caFile, ec) && fs::is_regular_file(files.certFile, ec) &&
        fs::is_regular_file(files.keyFile, ec)) {
        return files;
    }
    fs::create_directories(folder, ec);
    if (ec) return R::Failure("cannot create " + folder + ": " + ec.message());

    Key caKey(EVP_EC_gen("P-256"));
    Key serverKey(EVP_EC_gen("P-256"));
    if (!caKey || !serverKey) return R::Failure(OpenSslError("EC key generation"));
    auto ca = MakeCertificate(caKey.get(), "Train local CA", nullptr, caKey.get(), CA_DAYS, true);
    if (!ca) return R::Failure(ca.Error());
    auto server = MakeCertificate(serverKey.get(), "localhost", ca->get(), caKey.get(), SERVER_DAYS, false);
    if (!server) return R::Failure(server.Error());

    if (Status s = WritePem(files.keyFile, true,
                            [&](FILE* f) {
                                return PEM_write_PrivateKey(f, serverKey.get(), nullptr, nullptr, 0, nullptr,
                                                            nullptr) == 1;
                            });
        !s) {
        return R::Failure(s.Error());
    }
    // The chain file holds the server certificate, then the CA, so clients can build the path.
    if (Status s = WritePem(
            files.certFile, false,
            [&](FILE* f) { return PEM_write_X509(f, server->get()) == 1 && PEM_write_X509(f, ca->get()) == 1; });
        !s) {
        return R::Failure(s.Error());
    }
    if (Status s = WritePem(files.caFile, false, [&](FILE* f) { return PEM_write_X509(f, ca->get()) == 1; }); !s) {
        return R::Failure(s.Error());
    }
    files.created = true;
    return files;
}

} // namespace train
