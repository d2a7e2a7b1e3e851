#pragma once

#include "Result.h"
#include "SqlDatabase.h"
#include "StoreRecords.h"

#include <cstdint>
#include <string>

namespace train {

/// The bests, play counts and band aggregates a stored run or a profile change updates, inside
/// the caller's transaction.
namespace StoreBests {

/// Updates the user's best and play count of the run's part and the band aggregate; the
/// outcome carries the band as it is after this run.
Result<PartOutcome> RecordPart(SqlSession& session, SqlDatabase::Dialect dialect, const RunRecord& run,
                               const ScoredPart& part);
/// Moves the user's bests (and their share of the aggregates) to `band`.
Status MoveBests(SqlSession& session, int64_t userId, const std::string& band);
/// Takes the user's bests out of the aggregates and deletes them.
Status DeleteBests(SqlSession& session, int64_t userId);

} // namespace StoreBests

} // namespace train
