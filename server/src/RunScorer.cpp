#include "RunScorer.h"

#include <algorithm>
#include <cmath>

namespace train {

bool RunScorer::RightAtFirst(const HistoryRecord& record, FirstResponse firstResponse) {
    if (!record.success) return false;
    return firstResponse == FirstResponse::Success || record.count == 1;
}

RunScore RunScorer::Score(const std::vector<HistoryRecord>& history, double referenceMs, bool countLevels,
                          const std::vector<std::string>& blockNames, FirstResponse firstResponse) {
    RunScore result;
    double timeSum = 0;
    int timed = 0;
    for (const auto& record : history) {
        if (!blockNames.empty() &&
            (!record.block || std::find(blockNames.begin(), blockNames.end(), *record.block) == blockNames.end())) {
            continue;
        }
        if (record.count == -1) continue; // saved at the run's end, never answered
        ++result.judged;
        if (countLevels) {
            result.level = std::max(result.level, static_cast<int>(std::clamp<int64_t>(record.level, 0, 1000)));
        }
        if (!RightAtFirst(record, firstResponse)) continue;
        ++result.right;
        int64_t ms = record.averageMs;
        if (ms <= 0) ms = record.reactionMs;
        if (ms > 0) {
            timeSum += static_cast<double>(ms);
            ++timed;
        }
    }
    if (result.judged > 0) result.accuracy = static_cast<double>(result.right) / result.judged;
    if (timed > 0 && referenceMs > 0) result.speed = std::clamp(referenceMs / (timeSum / timed), 0.5, 2.0);
    result.score = std::round(10.0 * result.right * result.accuracy * result.speed * (1.0 + 0.2 * result.level));
    return result;
}

} // namespace train
