#pragma once
// Scripted download transport for tests. Downloads complete inside the call that starts them
// (so a routine resumes on the next frame, deterministically), unless the address is held; held
// downloads complete when the test releases them. Install with Fetch::SetTransport (or FakeServices).
#include "net/IFetchTransport.h"

#include <map>
#include <mutex>
#include <set>
#include <vector>

namespace engine {

class FakeFetchTransport final : public IFetchTransport {
public:
    /// Result for `url` (exact match); repeated for every request of it.
    void Script(const std::string& url, FetchResult result);
    void ScriptBytes(const std::string& url, Bytes bytes);
    /// Result for addresses without a script (default: a connection error).
    void SetDefault(FetchResult result);
    /// Downloads of `url` wait until Release(url) / ReleaseAll().
    void Hold(const std::string& url);
    void Release(const std::string& url);
    void ReleaseAll();

    void Start(FetchRequest request, std::function<void(FetchResult)> done) override;

    std::vector<std::string> Requested() const;
    int RequestCount(const std::string& url) const;
    std::size_t PendingCount() const;

private:
    FetchResult ResultFor(const std::string& url) const;
    mutable std::mutex mutex_;
    std::map<std::string, FetchResult> scripts_;
    FetchResult default_{FetchKind::ConnectionError, 0, "Cannot connect to destination host", {}};
    std::set<std::string> held_;
    std::vector<std::pair<std::string, std::function<void(FetchResult)>>> pending_;
    std::vector<std::string> requested_;
};

} // namespace engine
