#include "testing/FakeHttp.h"

#include <chrono>
#include <thread>

namespace engine {
namespace {
bool EndsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}
} // namespace

void FakeHttpTransport::Script(const std::string& urlSuffix, FakeHttpReply reply) {
    std::lock_guard lock(mutex_);
    scripts_[urlSuffix].push_back(std::move(reply));
}

void FakeHttpTransport::SetDefault(FakeHttpReply reply) {
    std::lock_guard lock(mutex_);
    default_ = std::move(reply);
}

HttpResponse FakeHttpTransport::Post(const HttpRequest& request) {
    FakeHttpReply reply;
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
        std::deque<FakeHttpReply>* best = nullptr;
        std::size_t bestLength = 0;
        for (auto& [suffix, replies] : scripts_)
            if (!replies.empty() && EndsWith(request.url, suffix) && (!best || suffix.size() > bestLength)) {
                best = &replies;
                bestLength = suffix.size();
            }
        if (best) {
            reply = best->front();
            if (best->size() > 1) best->pop_front();
        } else {
            reply = default_;
        }
    }
    bool timesOut = request.timeoutMs > 0 && reply.delayMs > request.timeoutMs;
    int wait = timesOut ? request.timeoutMs : reply.delayMs;
    if (wait > 0) std::this_thread::sleep_for(std::chrono::milliseconds(wait));
    if (timesOut) return {HttpResultKind::Timeout, 0, {}, "Operation timed out after " + std::to_string(wait) + " ms"};
    return {reply.kind, reply.kind == HttpResultKind::Ok ? reply.status : 0, reply.body, reply.error};
}

std::vector<HttpRequest> FakeHttpTransport::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<HttpRequest> FakeHttpTransport::RequestsTo(const std::string& urlSuffix) const {
    std::lock_guard lock(mutex_);
    std::vector<HttpRequest> out;
    for (const auto& r : requests_)
        if (EndsWith(r.url, urlSuffix)) out.push_back(r);
    return out;
}

void FakeHttpTransport::Clear() {
    std::lock_guard lock(mutex_);
    scripts_.clear();
    requests_.clear();
    default_ = FakeHttpReply::NoConnection();
}

} // namespace engine
