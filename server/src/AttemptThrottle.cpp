#include "AttemptThrottle.h"

#include <algorithm>

namespace train {

int64_t AttemptThrottle::WaitFor(const std::string& key, int64_t now) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = entries_.find(key);
    if (found == entries_.end() || now - found->second.last >= policy_.forgetAfter) return 0;
    return std::max<int64_t>(0, found->second.waitUntil - now);
}

void AttemptThrottle::Count(const std::string& key, int64_t now) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = entries_.find(key);
    if (found == entries_.end()) {
        if (entries_.size() >= policy_.maxKeys) DropStale(now);
        found = entries_.emplace(key, Entry{}).first;
    }
    Entry& entry = found->second;
    if (entry.attempts > 0 && now - entry.last >= policy_.forgetAfter) entry = Entry{};
    ++entry.attempts;
    entry.last = now;
    const int over = entry.attempts - policy_.freeAttempts;
    if (over <= 0) return;
    int64_t delay = policy_.firstDelay;
    for (int i = 1; i < over && delay < policy_.maxDelay; ++i) delay *= 2;
    entry.waitUntil = now + std::min(delay, policy_.maxDelay);
}

void AttemptThrottle::Clear(const std::string& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.erase(key);
}

void AttemptThrottle::DropStale(int64_t now) {
    for (auto it = entries_.begin(); it != entries_.end();) {
        it = now - it->second.last >= policy_.forgetAfter ? entries_.erase(it) : std::next(it);
    }
    // Still full: the least recently counted key goes.
    if (entries_.size() >= policy_.maxKeys) {
        auto stalest = std::min_element(entries_.begin(), entries_.end(),
                                        [](const auto& a, const auto& b) { return a.second.last < b.second.last; });
        entries_.erase(stalest);
    }
}

} // namespace train
