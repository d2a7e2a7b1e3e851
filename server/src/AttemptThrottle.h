#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace train {

/// Growing delays after a burst, per key (an account, an address): the first `freeAttempts`
/// counted attempts pass, each further one makes the key wait, twice as long each time from
/// `firstDelay` up to `maxDelay` seconds. A key that counts nothing for `forgetAfter`
/// seconds starts afresh. In memory and per process; thread-safe. At most `maxKeys` keys are
/// kept: the stalest go first.
class AttemptThrottle {
public:
    struct Policy {
        int freeAttempts = 5;
        int64_t firstDelay = 1;
        int64_t maxDelay = 900;
        int64_t forgetAfter = 3600;
        size_t maxKeys = 100000;
    };

    explicit AttemptThrottle(Policy policy) : policy_(policy) {}

    /// Seconds `key` must still wait at `now` (unix seconds) before its next attempt; 0 = go on.
    int64_t WaitFor(const std::string& key, int64_t now) const;
    /// Counts an attempt of `key` (a failed sign-in, a registration, a stored report).
    void Count(const std::string& key, int64_t now);
    /// Forgets `key` (a successful sign-in).
    void Clear(const std::string& key);

private:
    struct Entry {
        int attempts = 0;
        int64_t last = 0;
        int64_t waitUntil = 0;
    };
    void DropStale(int64_t now);

    Policy policy_;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, Entry> entries_;
};

} // namespace train
