#include "net/CurlFetchTransport.h"

#include "net/CurlLibrary.h"
#include "net/CurlSession.h"
#include "net/Fetch.h"

#include <curl/curl.h>

#include <cctype>
#include <thread>

namespace engine {
namespace {

std::string LowerHead(const std::string& url) {
    std::string head;
    for (char c : url.substr(0, 8)) head += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return head;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

/// The path a file:// address names (percent escapes decoded); "" for a host part, a query
/// or an escape that is not one.
std::string LocalPath(const std::string& url) {
    const std::string encoded = url.substr(7);
    if (encoded.empty() || encoded.front() != '/' || encoded.find_first_of("?#") != std::string::npos) return {};
    std::string path;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] != '%') {
            path += encoded[i];
            continue;
        }
        const int high = i + 2 < encoded.size() ? HexValue(encoded[i + 1]) : -1;
        const int low = high >= 0 ? HexValue(encoded[i + 2]) : -1;
        if (low < 0) return {};
        const char decoded = static_cast<char>(high * 16 + low);
        if (decoded == '\0') return {};
        path += decoded;
        i += 2;
    }
    return path;
}

/// https:// anywhere; file:// only inside the folders Fetch allows.
bool IsAllowedAddress(const std::string& url) {
    const std::string head = LowerHead(url);
    if (head.rfind("https://", 0) == 0) return true;
    if (head.rfind("file://", 0) != 0) return false;
    const std::string path = LocalPath(url);
    return !path.empty() && Fetch::IsAllowedLocalFile(path);
}

bool IsConnectionFailure(CURLcode code) {
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT:
        case CURLE_OPERATION_TIMEDOUT:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_GOT_NOTHING:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_FILE_COULDNT_READ_FILE:
        case CURLE_REMOTE_FILE_NOT_FOUND: return true;
        default: return false;
    }
}

} // namespace

FetchResult CurlFetchTransport::Download(const FetchRequest& request) {
    FetchResult out;
    if (!IsAllowedAddress(request.url)) {
        out.error = "Unsupported address '" + request.url +
                    "' (only https:// and file:// addresses of the app's own folders are fetched)";
        return out;
    }
    CurlSession session(request.url, "https,file", request.timeoutMs, request.maxBytes);
    if (!session.Valid()) {
        out.error = "Cannot create a download: " + session.InvalidReason();
        return out;
    }
    CURL* handle = session.Handle();
    const auto set = session.Curl().easySetopt;
    set(handle, CURLOPT_HTTPGET, 1L);
    set(handle, CURLOPT_FOLLOWLOCATION, 1L);
    set(handle, CURLOPT_MAXREDIRS, 5L);
    // A redirect may only lead to another https:// address.
    set(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");

    auto code = static_cast<CURLcode>(session.Perform());
    if (code != CURLE_OK) {
        out.kind = IsConnectionFailure(code) ? FetchKind::ConnectionError : FetchKind::ProtocolError;
        out.error = session.BodyTooLarge() || code == CURLE_FILESIZE_EXCEEDED
                        ? "The download is larger than " + std::to_string(request.maxBytes) + " bytes"
                        : session.ErrorText(code);
        return out;
    }
    out.httpStatus = static_cast<int>(session.Status());
    std::string& body = session.Body();
    out.bytes.assign(body.begin(), body.end());
    if (out.httpStatus >= 400) {
        out.kind = FetchKind::HttpError;
        out.error = "HTTP " + std::to_string(out.httpStatus);
        return out;
    }
    out.kind = FetchKind::Success;
    return out;
}

void CurlFetchTransport::Start(FetchRequest request, std::function<void(FetchResult)> done) {
    try {
        std::thread([request = std::move(request), done]() mutable { done(Download(request)); }).detach();
    } catch (const std::exception& e) {
        done({FetchKind::ConnectionError, 0, std::string("Cannot start the download: ") + e.what(), {}});
    }
}

} // namespace engine
