#pragma once

#include "ApiContext.h"
#include "ErrorMessages.h"
#include "Json.h"
#include "Language.h"
#include "TrainStore.h"

#include <optional>
#include <string>

namespace train {

/// One request as an endpoint sees it: the parsed body, the language, the signed-in user (for
/// endpoints that need one) and the bearer token as sent.
struct ApiCall {
    ApiContext& context;
    const Json& body;
    const std::string& rawBody; ///< the body as received (valid JSON)
    Language language;
    std::string bearerToken;         ///< "" when the Authorization header has none
    std::optional<SignedIn> user;    ///< set before a signed-in endpoint runs
    std::string clientAddress = {};  ///< the peer's IP address ("" when unknown)
    std::string idempotencyKey = {}; ///< the Idempotency-Key header as sent ("" when none)

    Json Error(ErrorCode code, std::string_view detail = {}) const { return ErrorEnvelope(code, language, detail); }
    /// Looks the bearer token up; nothing when absent, expired or unknown.
    Result<std::optional<SignedIn>> Authenticate() const;
};

} // namespace train
