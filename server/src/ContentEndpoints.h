#pragma once

#include "ApiCall.h"

namespace train {

/// Content and reports: "update", "news", "crash", "log".
class ContentEndpoints {
public:
    /// Each text of a report is kept up to this size (a deep stack trace fits); the rest of a
    /// longer one is cut off.
    static constexpr size_t MAX_REPORT_BYTES = 32 * 1024;
    /// Largest "count" of a crash report (the same report repeated in a burst); stored as its type.
    static constexpr int64_t MAX_REPORT_COUNT = 1000000;

    static Json Update(ApiCall& call);
    static Json News(ApiCall& call);
    static Json Crash(ApiCall& call);
    static Json Log(ApiCall& call);
};

} // namespace train
