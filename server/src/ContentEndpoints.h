#pragma once

#include "ApiCall.h"

namespace train {

/// Content and reports: "update", "news", "crash", "log".
class ContentEndpoints {
public:
    static constexpr size_t MAX_REPORT_BYTES = 256 * 1024;

    static Json Update(ApiCall& call);
    static Json News(ApiCall& call);
    static Json Crash(ApiCall& call);
    static Json Log(ApiCall& call);
};

}  // namespace train
