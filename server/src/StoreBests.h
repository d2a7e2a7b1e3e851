#pragma once

#include "Result.h"
#include "SqlDatabase.h"
#include "StoreRecords.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace train {

/// A user's stored best of one part (a row of `bests`).
struct StoredBest {
    double best = 0;
    int64_t plays = 0;
    std::string band;
    double counted = 0; ///< what the best adds to its band's sums (`band_value`)
};

/// Users and sums added to one band's aggregate (negative figures take them out).
struct BandChange {
    std::string band;
    int64_t users = 0;
    double total = 0;
    double totalSquares = 0;
};

/// What one scored part of a run does to the user's best and to the band aggregates.
struct PartChange {
    StoredBest after;              ///< the user's best of the part, this run included
    std::vector<BandChange> bands; ///< in the order they are added
};

/// The bests, play counts and band aggregates a stored run or a profile change updates, inside
/// the caller's transaction.
namespace StoreBests {

/// The change a run's part makes, from the user's best before it (none when the part is played
/// for the first time) and the aggregate of the run's band before it. Computes only; both
/// databases' writers store what it gives.
PartChange ChangePart(const std::optional<StoredBest>& before, const BandStats& runBandBefore, const RunRecord& run,
                      const ScoredPart& part);
/// Adds `change` to `stats` as the database adds it.
void AddChange(BandStats& stats, const BandChange& change);

/// Updates the user's best and play count of the run's part and the band aggregate; the
/// outcome carries the band as it is after this run.
Result<PartOutcome> RecordPart(SqlSession& session, SqlDatabase::Dialect dialect, const RunRecord& run,
                               const ScoredPart& part);
/// Moves the user's bests (and their share of the aggregates) to `band`.
Status MoveBests(SqlSession& session, SqlDatabase::Dialect dialect, int64_t userId, const std::string& band);
/// Takes the user's bests out of the aggregates and deletes them.
Status DeleteBests(SqlSession& session, SqlDatabase::Dialect dialect, int64_t userId);

} // namespace StoreBests

} // namespace train
