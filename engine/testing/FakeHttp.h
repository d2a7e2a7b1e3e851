#pragma once
// Scripted HTTP transport for tests: replies by URL suffix, with delays and the failure kinds, and a
// record of every request. Install with HttpClient::SetTransport (or FakeServices).
#include "net/IHttpTransport.h"

#include <deque>
#include <map>
#include <mutex>

namespace engine {

struct FakeHttpReply {
    HttpResultKind kind = HttpResultKind::Ok;
    int status = 200;
    std::string body;
    int delayMs = 0; ///< real milliseconds before the reply; past the request's limit it times out
    std::string error;

    static FakeHttpReply Status(int status, std::string body) {
        return {HttpResultKind::Ok, status, std::move(body), 0, {}};
    }
    static FakeHttpReply NoConnection() { return {HttpResultKind::NoConnection, 0, {}, 0, "Could not connect"}; }
    static FakeHttpReply Timeout() { return {HttpResultKind::Timeout, 0, {}, 0, "Timed out"}; }
    static FakeHttpReply Failure(std::string error) {
        return {HttpResultKind::OtherFailure, 0, {}, 0, std::move(error)};
    }
};

class FakeHttpTransport final : public IHttpTransport {
public:
    /// Queues `reply` for requests whose URL ends with `urlSuffix` (e.g. "login"). Replies are used
    /// in order; the last one repeats. The longest matching suffix wins.
    void Script(const std::string& urlSuffix, FakeHttpReply reply);
    /// Reply to requests that match no script (default: no connection).
    void SetDefault(FakeHttpReply reply);

    HttpResponse Post(const HttpRequest& request) override;

    std::vector<HttpRequest> Requests() const;
    /// Requests whose URL ends with `urlSuffix`.
    std::vector<HttpRequest> RequestsTo(const std::string& urlSuffix) const;
    void Clear();

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::deque<FakeHttpReply>> scripts_;
    FakeHttpReply default_ = FakeHttpReply::NoConnection();
    std::vector<HttpRequest> requests_;
};

} // namespace engine
