#pragma once

#include "Credentials.h"

#include <cstdint>
#include <functional>

namespace train {

class Catalogue;
class NormTable;
class PushHub;
struct RequestLimits;
class TrainStore;
struct ServerSettings;

/// What the request handlers reach: settings, storage, content and the push channel. Every
/// member is thread-safe or immutable; the handlers keep no state of their own, so several
/// server processes can serve one database.
struct ApiContext {
    const ServerSettings& settings;
    TrainStore& store;
    const Catalogue& catalogue;
    const NormTable& norms;
    Credentials credentials;
    PushHub* pushes = nullptr;       ///< may be null (no push channel)
    std::function<int64_t()> clock;  ///< unix seconds; tests move it
    RequestLimits* limits = nullptr; ///< may be null (nothing throttled)

    int64_t Now() const;
    /// The calendar year (UTC) of Now(), for ages from birth years.
    int CurrentYear() const;
};

} // namespace train
