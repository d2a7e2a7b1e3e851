#pragma once

#include "StoreRecords.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace train {

/// Sign-ins found by their access token's digest, kept while the tables they were read from are
/// unchanged: the same token again needs no database read. Every entry was read when the
/// tables were at one count of changes and is good only while they still are; a change drops
/// them all. Thread-safe.
class SignInCache {
public:
    /// The sign-in kept for `digest` if the tables are still at `changes` and it is unexpired
    /// at `now`.
    std::optional<SignedIn> Find(const std::string& digest, uint64_t changes, int64_t now);
    /// Keeps a sign-in read from the tables at `changes` (counted before the read began).
    void Keep(const std::string& digest, uint64_t changes, const SignedIn& signedIn, int64_t expiresAt);

    /// Sign-ins kept at most; past it the cache starts afresh.
    static constexpr size_t MAX_ENTRIES = 1 << 16;

private:
    struct Entry {
        SignedIn signedIn;
        int64_t expiresAt = 0;
    };
    std::mutex mutex_;
    uint64_t changes_ = 0; ///< the tables' count of changes the entries were read at
    std::unordered_map<std::string, Entry> entries_;
};

} // namespace train
