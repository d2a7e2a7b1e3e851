#pragma once
// A blocking HTTP POST transport: CurlHttpTransport over the network, FakeHttpTransport in tests.
#include <string>
#include <utility>
#include <vector>

namespace engine {

struct HttpRequest {
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;      ///< UTF-8 bytes, sent as is
    int timeoutMs = 30000; ///< whole request, connection included; 0 = no limit
};

enum class HttpResultKind {
    Ok,           ///< a response arrived (any status; see status and body)
    NoConnection, ///< no response: name lookup failed, connection refused or dropped
    Timeout,      ///< the time limit passed before the response
    OtherFailure, ///< anything else (TLS failure, bad address, bad header); see error
};

struct HttpResponse {
    HttpResultKind kind = HttpResultKind::OtherFailure;
    int status = 0; ///< HTTP status when kind == Ok
    std::string body;
    std::string error; ///< human-readable reason when kind != Ok
};

/// False when a header name is empty or holds ':', or a name or value holds CR, LF or NUL
/// (characters that would end the header early and let text become another header).
inline bool IsSafeHeader(const std::string& name, const std::string& value) {
    const std::string breaks("\r\n\0", 3);
    return !name.empty() && name.find(':') == std::string::npos && name.find_first_of(breaks) == std::string::npos &&
           value.find_first_of(breaks) == std::string::npos;
}

class IHttpTransport {
public:
    virtual ~IHttpTransport() = default;
    /// Performs the request on the calling thread. Must be safe to call from several threads at once.
    virtual HttpResponse Post(const HttpRequest& request) = 0;
};

} // namespace engine
