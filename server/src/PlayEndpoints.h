#pragma once

#include "ApiCall.h"

namespace train {

/// Runs and results: "statistic/create", "statistic/total", "rank", "analyze".
class PlayEndpoints {
public:
    /// The game whose result page shows one scored page per block of its "extra.level".
    static constexpr int PER_BLOCK_GAME = 22;
    static constexpr size_t MAX_HISTORY_RECORDS = 5000;

    static Json CreateStatistic(ApiCall& call);
    static Json Total(ApiCall& call);
    static Json Rank(ApiCall& call);
    static Json Analyze(ApiCall& call);
};

}  // namespace train
