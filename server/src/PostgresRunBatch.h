#pragma once

#include "RunWriter.h"
#include "SqlDatabase.h"
#include "StoreRecords.h"

#include <vector>

namespace train {

/// The run writer's batch on PostgreSQL, where several server processes write to one database:
/// the runs of a batch are stored in one transaction with a few statements over arrays, sent in
/// two round trips whatever the batch's size (begin, insert, lock the bests and read the bands;
/// then write the bests, add to the bands and commit).
///
/// Every writer locks rows in one order: the keys of keyed runs (by user and key), then the
/// bests (by user, game and block), then the band aggregates (by game, block and band), each
/// class in one statement that goes through its rows in that order. So writers in any number of
/// processes wait for each other but never deadlock; the profile change and the account deletion
/// keep the same order (StoreBests). A band's aggregate, which every user of a game and age
/// shares, is kept in several rows (slots) whose sums are the band's; a batch adds to the rows
/// of one slot drawn at random, locked only by the last statement before the commit, which goes
/// with it: writers seldom meet on a row, and then wait for a commit, not for a round trip to
/// another process. So a run's fence and band
/// figures are those of its band as last committed (with the batch's earlier runs); the sums
/// themselves stay exact. A batch that still meets a serialization failure or a deadlock
/// (another program's transaction, a stricter isolation level) is run again whole; a batch that
/// fails otherwise is stored run by run, so that a failing run fails alone. Outcomes are those
/// of storing the batch's runs one after another in its order.
namespace PostgresRunBatch {

/// Stores the runs and gives their outcomes in the same order, once committed (or failed).
std::vector<RunWriter::RunOutcome> Commit(SqlDatabase& database, const std::vector<const RunRecord*>& runs);

/// Times a batch is tried before its runs fail with the conflict.
constexpr int MAX_ATTEMPTS = 8;

} // namespace PostgresRunBatch

} // namespace train
