#pragma once

#include "AttemptThrottle.h"

#include <cstdint>
#include <string>

namespace train {

struct ServerSettings;

/// What one server process allows the requests that come without a sign-in: growing delays for
/// failed sign-ins (per account and per client address), for registrations and for error
/// reports (per address), and the storage quota of the reports. Thread-safe.
struct RequestLimits {
    explicit RequestLimits(const ServerSettings& settings);

    AttemptThrottle signInAccounts;  ///< failed sign-ins (and signed-out password resets) by account
    AttemptThrottle signInAddresses; ///< the same by address, which several users may share
    AttemptThrottle registrations;   ///< registrations by address
    AttemptThrottle reports;         ///< "crash" and "log" reports by address
    int64_t reportQuotaBytes;        ///< the reports kept in storage; the oldest go first
};

} // namespace train
