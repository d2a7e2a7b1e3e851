#pragma once
// A small HTTPS + WSS server on 127.0.0.1 for network tests, with a certificate authority made at
// start (its certificate is written to CaFile()). Routes:
//   POST /echo           200, JSON {"method", "body", "headers": {lower-case name: value}}
//   ANY  /status/NNN     status NNN with body {"msg":"status NNN"}
//   ANY  /slow           answers only when the server stops (for time limits)
//   GET  /files/NAME     the bytes given to SetFile(NAME), else 404
//   ANY  /redirect/URL   302 to URL
//   WS   /ws             echoes text and binary frames; the text "close-me" closes with 4000 "bye"
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace testnet {

class TestTlsServer {
public:
    TestTlsServer();
    ~TestTlsServer();

    int Port() const;
    std::string HttpsUrl(const std::string& path) const; ///< https://127.0.0.1:PORT + path
    std::string WssUrl(const std::string& path) const;
    const std::filesystem::path& CaFile() const;
    void SetFile(const std::string& name, std::vector<std::uint8_t> bytes);

    /// A port on 127.0.0.1 that nothing listens on.
    static int ClosedPort();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace testnet
