#pragma once

#include "Result.h"
#include "RunHistory.h"

#include <vector>

namespace train {

/// What every history the app builds satisfies, checked before a run is scored so that a
/// hand-made upload cannot forge a score:
/// - levels lie within the game's level range; for games with adaptive levels a level rises
///   one step after a right answer, so no level exceeds the run's right answers (plus the
///   starting step);
/// - the answer times are not negative and together fit in the run's time;
/// - a right answer faster than ANTICIPATION_MS cannot be a reaction to the question: it is
///   an anticipation and counts as not right (it stays judged).
class HistoryCheck {
public:
    static constexpr int64_t ANTICIPATION_MS = 100;
    /// Highest level of a game without a table of its own here (levels of block games are
    /// block numbers).
    static constexpr int64_t MAX_LEVEL = 100;
    /// Answer times may exceed the run's clock by this much (the last answer, rounding).
    static constexpr int64_t TIME_SLACK_MS = 2000;

    /// The game's highest level (0-based).
    static int64_t HighestLevel(int gameIndex);

    /// Checks `history` of a run of `gameIndex` that lasted `seconds`; marks anticipations as
    /// not right. Fails naming what cannot come from the app.
    static Status Check(std::vector<HistoryRecord>& history, int gameIndex, bool adaptiveLevels, double seconds);
};

} // namespace train
