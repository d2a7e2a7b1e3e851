#include "HistoryCheck.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace train {

namespace {

/// The games whose level tables end at a highest level (game index, highest level).
constexpr std::array<std::pair<int, int64_t>, 4> LEVEL_TABLES{{{1, 2}, {6, 3}, {7, 2}, {11, 4}}};

} // namespace

int64_t HistoryCheck::HighestLevel(int gameIndex) {
    for (const auto& [game, highest] : LEVEL_TABLES) {
        if (game == gameIndex) return highest;
    }
    return MAX_LEVEL;
}

Status HistoryCheck::Check(std::vector<HistoryRecord>& history, int gameIndex, bool adaptiveLevels, double seconds) {
    const int64_t highest = HighestLevel(gameIndex);
    const double allowedMs = std::max(0.0, seconds) * 1000.0 + static_cast<double>(TIME_SLACK_MS);
    int64_t right = 0;
    int64_t topLevel = 0;
    double answeredMs = 0;
    for (auto& record : history) {
        if (record.level < 0 || record.level > highest) return Status::Failure("level");
        topLevel = std::max(topLevel, record.level);
        if (record.reactionMs < 0 || record.averageMs < 0) return Status::Failure("reaction_ms");
        if (record.count == -1) continue; // saved at the run's end, never answered
        answeredMs += static_cast<double>(record.reactionMs);
        const int64_t ms = record.averageMs > 0 ? record.averageMs : record.reactionMs;
        if (record.success && ms > 0 && ms < ANTICIPATION_MS) record.success = false;
        if (record.success) ++right;
    }
    if (adaptiveLevels && topLevel > right + 1) return Status::Failure("level");
    if (answeredMs > allowedMs) return Status::Failure("reaction_ms");
    return {};
}

} // namespace train
