#include "SignInCache.h"

namespace train {

std::optional<SignedIn> SignInCache::Find(const std::string& digest, uint64_t changes, int64_t now) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (changes != changes_) return std::nullopt;
    auto found = entries_.find(digest);
    if (found == entries_.end() || found->second.expiresAt <= now) return std::nullopt;
    return found->second.signedIn;
}

void SignInCache::Keep(const std::string& digest, uint64_t changes, const SignedIn& signedIn, int64_t expiresAt) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (changes < changes_) return; // read before a change the entries already reflect
    if (changes > changes_ || entries_.size() >= MAX_ENTRIES) {
        entries_.clear();
        changes_ = changes;
    }
    entries_[digest] = Entry{signedIn, expiresAt};
}

} // namespace train
