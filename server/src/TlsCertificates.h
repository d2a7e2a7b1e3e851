#pragma once

#include "Result.h"

#include <string>

namespace train {

struct TlsFiles {
    std::string caFile;   ///< the CA certificate the app trusts ("" for given certificates)
    std::string certFile; ///< server certificate chain (PEM)
    std::string keyFile;  ///< server private key (PEM, owner-only)
    bool created = false; ///< made by this start
};

/// The server's TLS certificates: given files, or a local CA and a server certificate for
/// localhost, 127.0.0.1 and ::1 made at first start in DATA/tls/ (EC P-256, SHA-256). The CA's
/// private key is not kept: a new CA is made when the server certificate is missing.
class TlsCertificates {
public:
    static constexpr int SERVER_DAYS = 825;
    static constexpr int CA_DAYS = 3650;

    /// Uses DATA/tls/{ca.pem,server.pem,server.key} when all exist, else makes them.
    static Result<TlsFiles> EnsureLocal(const std::string& dataDir);
    /// Checks that given files exist.
    static Result<TlsFiles> Given(const std::string& certFile, const std::string& keyFile);
};

} // namespace train
