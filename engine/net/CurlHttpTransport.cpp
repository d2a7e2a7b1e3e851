#include "net/CurlHttpTransport.h"

#include "net/CurlSession.h"

#include <curl/curl.h>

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
    curl_slist* list = nullptr;
    ~HeaderList() { curl_slist_free_all(list); }
    bool Add(const std::string& line) {
        curl_slist* next = curl_slist_append(list, line.c_str());
        if (!next) return false;
        list = next;
        return true;
    }
};

} // namespace

HttpResponse CurlHttpTransport::Post(const HttpRequest& request) {
    HttpResponse out;
    HeaderList headers;
    for (const auto& [name, value] : request.headers) {
        if (!IsSafeHeader(name, value)) {
            out.error =
                "Header '" + name.substr(0, name.find_first_of("\r\n")) + "' has characters a header cannot hold";
            return out;
        }
        // "Name;" is libcurl's spelling of a header sent with an empty value.
        if (!headers.Add(value.empty() ? name + ";" : name + ": " + value)) {
            out.error = "Out of memory building the request headers";
            return out;
        }
    }
    headers.Add("Expect:"); // no 100-continue round trip for larger bodies

    CurlSession session(request.url, "http,https", request.timeoutMs);
    if (!session.Valid()) {
        out.error = "Cannot create an HTTP request";
        return out;
    }
    CURL* curl = session.Handle();
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.list);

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
