#pragma once
// Download transport: CurlFetchTransport (https, local files) or FakeFetchTransport in tests.
#include "platform/Files.h"

#include <cstddef>
#include <functional>
#include <string>

namespace engine {

/// The largest body a download holds in memory (a picture or a sound of the catalogue is far
/// smaller); a longer one fails.
constexpr std::size_t MAX_FETCH_BYTES = 32u << 20;

struct FetchRequest {
    std::string url;
    int timeoutMs = 0; ///< 0 = no overall limit (connecting still gives up after libcurl's default)
    std::size_t maxBytes = MAX_FETCH_BYTES;
};

enum class FetchKind {
    Success,
    ConnectionError, ///< could not reach the address or read the file (incl. TLS failures, time limit)
    HttpError,       ///< the server answered with a status of 400 or more (bytes hold its body)
    ProtocolError,   ///< an unsupported or malformed address, or a broken transfer
};

struct FetchResult {
    FetchKind kind = FetchKind::ProtocolError;
    int httpStatus = 0; ///< 0 for file:// addresses and when no response came
    std::string error;  ///< "" on success
    Bytes bytes;
};

class IFetchTransport {
public:
    virtual ~IFetchTransport() = default;
    /// Starts the download and calls `done` exactly once, from any thread (possibly inside Start).
    virtual void Start(FetchRequest request, std::function<void(FetchResult)> done) = 0;
};

} // namespace engine
