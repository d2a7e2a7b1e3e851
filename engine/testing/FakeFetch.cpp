#include "testing/FakeFetch.h"

#include <algorithm>

namespace engine {

void FakeFetchTransport::Script(const std::string& url, FetchResult result) {
    std::lock_guard lock(mutex_);
    scripts_[url] = std::move(result);
}

void FakeFetchTransport::ScriptBytes(const std::string& url, Bytes bytes) {
    Script(url, {FetchKind::Success, 200, "", std::move(bytes)});
}

void FakeFetchTransport::SetDefault(FetchResult result) {
    std::lock_guard lock(mutex_);
    default_ = std::move(result);
}

void FakeFetchTransport::Hold(const std::string& url) {
    std::lock_guard lock(mutex_);
    held_.insert(url);
}

FetchResult FakeFetchTransport::ResultFor(const std::string& url) const {
    auto it = scripts_.find(url);
    return it == scripts_.end() ? default_ : it->second;
}

void FakeFetchTransport::Release(const std::string& url) {
    std::vector<std::pair<std::function<void(FetchResult)>, FetchResult>> ready;
    {
        std::lock_guard lock(mutex_);
        held_.erase(url);
        for (auto it = pending_.begin(); it != pending_.end();) {
            if (it->first == url) {
                ready.emplace_back(std::move(it->second), ResultFor(url));
                it = pending_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& [done, result] : ready) done(std::move(result));
}

void FakeFetchTransport::ReleaseAll() {
    std::vector<std::string> urls;
    {
        std::lock_guard lock(mutex_);
        urls.assign(held_.begin(), held_.end());
        for (const auto& p : pending_) urls.push_back(p.first);
    }
    for (const auto& url : urls) Release(url);
}

void FakeFetchTransport::Start(FetchRequest request, std::function<void(FetchResult)> done) {
    FetchResult result;
    {
        std::lock_guard lock(mutex_);
        requested_.push_back(request.url);
        if (held_.count(request.url)) {
            pending_.emplace_back(request.url, std::move(done));
            return;
        }
        result = ResultFor(request.url);
    }
    done(std::move(result));
}

std::vector<std::string> FakeFetchTransport::Requested() const {
    std::lock_guard lock(mutex_);
    return requested_;
}

int FakeFetchTransport::RequestCount(const std::string& url) const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(std::count(requested_.begin(), requested_.end(), url));
}

std::size_t FakeFetchTransport::PendingCount() const {
    std::lock_guard lock(mutex_);
    return pending_.size();
}

} // namespace engine
