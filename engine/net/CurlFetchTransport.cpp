#include "engine/net/CurlFetchTransport.h"

#include "engine/net/CurlSession.h"

#include <curl/curl.h>

#include <cctype>
#include <thread>

namespace engine {
namespace {

bool HasAllowedScheme(const std::string& url) {
    std::string head;
    for (char c : url.substr(0, 8)) head += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return head.rfind("https://", 0) == 0 || head.rfind("http://", 0) == 0 || head.rfind("file://", 0) == 0;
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
    if (!HasAllowedScheme(request.url)) {
        out.error = "Unsupported address '" + request.url + "' (only https://, http:// and file:// are fetched)";
        return out;
    }
    CurlSession session(request.url, "http,https,file", request.timeoutMs);
    if (!session.Valid()) {
        out.error = "Cannot create a download";
        return out;
    }
    CURL* curl = session.Handle();
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");

    auto code = static_cast<CURLcode>(session.Perform());
    if (code != CURLE_OK) {
        out.kind = IsConnectionFailure(code) ? FetchKind::ConnectionError : FetchKind::ProtocolError;
        out.error = session.ErrorText(code);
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
