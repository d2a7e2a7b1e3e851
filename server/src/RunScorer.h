#pragma once

#include "Catalogue.h"
#include "RunHistory.h"

#include <string>
#include <vector>

namespace train {

/// The parts of one run's score, for the answer and for tests.
struct RunScore {
    int judged = 0;      ///< records whose "count" is not -1
    int right = 0;       ///< judged records whose first response was right
    double accuracy = 0; ///< right / judged
    double speed = 1;    ///< reference time / mean time of right records, in [0.5, 2]
    int level = 0;       ///< highest 0-based level reached (0 when the game has no levels)
    double score = 0;    ///< round(10 * right * accuracy * speed * (1 + 0.2 * level))
};

/// Turns a run's history records into a score (see server/README.md, "Scoring").
class RunScorer {
public:
    /// `history`: the uploaded records. `referenceMs`: the game's typical time of a right answer.
    /// `countLevels`: whether the game's "level" field is a difficulty level. `blockNames`: when
    /// not empty, only records whose "param_1" is one of these names count (a block has one
    /// name per language). `firstResponse`: how the game's records tell a right first response.
    static RunScore Score(const std::vector<HistoryRecord>& history, double referenceMs, bool countLevels,
                          const std::vector<std::string>& blockNames = {},
                          FirstResponse firstResponse = FirstResponse::Count);
    /// Whether the record's question was answered right at its first response.
    static bool RightAtFirst(const HistoryRecord& record, FirstResponse firstResponse);
};

} // namespace train
