#include "net/CurlHttpTransport.h"

#include "net/CurlLibrary.h"
#include "net/CurlSession.h"

namespace engine {
namespace {

HttpResultKind KindOf(CURLcode code) {
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT:
        case CURLE_GOT_NOTHING:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR: return HttpResultKind::NoConnection;
        case CURLE_OPERATION_TIMEDOUT: return HttpResultKind::Timeout;
        default: return HttpResultKind::OtherFailure;
    }
}

struct HeaderList {
    const CurlLibrary& curl;
    curl_slist* list = nullptr;
    ~HeaderList() { curl.slistFreeAll(list); }
    bool Add(const std::string& line) {
        curl_slist* next = curl.slistAppend(list, line.c_str());
        if (!next) return false;
        list = next;
        return true;
    }
};

} // namespace

HttpResponse CurlHttpTransport::Post(const HttpRequest& request) {
    HttpResponse out;
    for (const auto& [name, value] : request.headers) {
        if (!IsSafeHeader(name, value)) {
            out.error =
                "Header '" + name.substr(0, name.find_first_of("\r\n")) + "' has characters a header cannot hold";
            return out;
        }
    }
    CurlSession session(request.url, "http,https", request.timeoutMs);
    if (!session.Valid()) {
        out.error = "Cannot create an HTTP request: " + session.InvalidReason();
        return out;
    }
    const CurlLibrary& curl = session.Curl();
    HeaderList headers{curl};
    for (const auto& [name, value] : request.headers) {
        // "Name;" is libcurl's spelling of a header sent with an empty value.
        if (!headers.Add(value.empty() ? name + ";" : name + ": " + value)) {
            out.error = "Out of memory building the request headers";
            return out;
        }
    }
    headers.Add("Expect:"); // no 100-continue round trip for larger bodies

    CURL* handle = session.Handle();
    curl.easySetopt(handle, CURLOPT_POST, 1L);
    curl.easySetopt(handle, CURLOPT_POSTFIELDS, request.body.data());
    curl.easySetopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    curl.easySetopt(handle, CURLOPT_HTTPHEADER, headers.list);

    auto code = static_cast<CURLcode>(session.Perform());
    if (code == CURLE_OK) {
        out.kind = HttpResultKind::Ok;
        out.status = static_cast<int>(session.Status());
        out.body = std::move(session.Body());
        return out;
    }
    out.kind = KindOf(code);
    out.error = session.ErrorText(code);
    return out;
}

} // namespace engine
