/*
 * Keeps each user's best score and play count per game part, and for each band the number of users
 * with the sum and sum of squares of their counted scores. What a user adds to a band is limited
 * to a fence and stored as band_value, so later changes can take the same amount out again.
 * ChangePart computes such a change without the database; RecordPart, MoveBests and DeleteBests
 * apply changes through the caller's session. They write bests and band rows in separate
 * statements, so they need a transaction around them. The TrainStore methods at the end only read.
 */
#include "StoreBests.h"

#include "NormTable.h"
#include "TrainStore.h"

#include <algorithm>
#include <tuple>

namespace train {

namespace {

using Access = SqlDatabase::Access;

// Creates the band's row on its first contribution and adds to it afterwards. The addition happens
// inside the statement, so no total read earlier can overwrite a newer one.
constexpr const char* ADD_TO_BAND =
    "INSERT INTO band_stats (game_index, block, band, users, total, total_sq) VALUES (?, ?, ?, ?, ?, ?) "
    "ON CONFLICT (game_index, block, band) DO UPDATE SET users = band_stats.users + excluded.users, "
    "total = band_stats.total + excluded.total, total_sq = band_stats.total_sq + excluded.total_sq";

// PostgreSQL keeps a band's aggregate in several rows (BAND_SLOTS); these changes go to the first.
constexpr const char* ADD_TO_BAND_SLOT =
    "INSERT INTO band_stats (game_index, block, band, slot, users, total, total_sq) VALUES (?, ?, ?, 0, ?, ?, ?) "
    "ON CONFLICT (game_index, block, band, slot) DO UPDATE SET users = band_stats.users + excluded.users, "
    "total = band_stats.total + excluded.total, total_sq = band_stats.total_sq + excluded.total_sq";

/// Adds `users` users with these sums to a band's aggregate (negative figures take them out).
Status AddToBand(SqlSession& session, SqlDatabase::Dialect dialect, int gameIndex, const std::string& block,
                 const std::string& band, int64_t users, double total, double totalSquares) {
    // A run that does not raise the counted value in an unchanged band gives an all-zero change;
    // skipping it spares a write and a lock on the band row.
    if (users == 0 && total == 0 && totalSquares == 0) return {};
    const char* sql = dialect == SqlDatabase::Dialect::Postgres ? ADD_TO_BAND_SLOT : ADD_TO_BAND;
    // One parameter list fits both statements, because the PostgreSQL one has its slot as a
    // literal 0.
    return Status::From(session.Run(sql, {int64_t{gameIndex}, block, band, users, total, totalSquares}));
}

// Expects users, total and total_sq in three adjacent columns from `first` on: 0 for SELECT_BAND,
// 2 in WholeRunBandStats, where the two key columns come before them.
BandStats ReadBandStats(const SqlRow& row, size_t first) {
    return BandStats{row.Int(first), row.Double(first + 1), row.Double(first + 2)};
}

/// A change to the aggregate of one game's part in one band.
struct BandMove {
    int gameIndex;
    std::string block;
    // Carries the band's name too, so together with the game and block it gives the full key of
    // the aggregate.
    BandChange change;
};

/// Adds the changes ordered by game, block and band (bytewise, as PostgreSQL's "C" collation
/// orders them), the order every writer locks band rows in.
Status AddInOrder(SqlSession& session, SqlDatabase::Dialect dialect, std::vector<BandMove>& moves) {
    // Two transactions that changed the same bands in opposite orders could each wait for the
    // other's row. For example, (2, "x", "a"), (1, "x", "b"), (1, "x", "a") are applied as (1,
    // "x", "a"), (1, "x", "b"), (2, "x", "a").
    std::stable_sort(moves.begin(), moves.end(), [](const BandMove& a, const BandMove& b) {
        return std::tie(a.gameIndex, a.block, a.change.band) < std::tie(b.gameIndex, b.block, b.change.band);
    });
    for (const auto& m : moves) {
        const BandChange& c = m.change;
        // Stops at the first failure with the earlier changes already made in the session, so the
        // caller has to roll back.
        if (Status s = AddToBand(session, dialect, m.gameIndex, m.block, c.band, c.users, c.total, c.totalSquares); !s)
            return s;
    }
    return {};
}

// A band's rows summed (one row on SQLite, its slots on PostgreSQL); no row reads as empty.
constexpr const char* SELECT_BAND = "SELECT SUM(users), SUM(total), SUM(total_sq) FROM band_stats "
                                    "WHERE game_index = ? AND block = ? AND band = ?";

// SUM without GROUP BY returns one row of NULLs when nothing matches, so a band without rows
// normally goes through ReadBandStats and depends on SqlRow reading NULL as zero.
Result<BandStats> ReadBand(SqlSession& session, int gameIndex, const std::string& block, const std::string& band) {
    auto rows = session.Run(SELECT_BAND, {int64_t{gameIndex}, block, band});
    if (!rows) return Result<BandStats>::Failure(rows.Error());
    return rows->rows.empty() ? BandStats{} : ReadBandStats(rows->rows[0], 0);
}

} // namespace

namespace StoreBests {

// Works out the user's new stored row and the band changes that go with it; the caller must apply
// both or neither. `runBandBefore` must be the aggregate of run.band without this run, so that the
// score does not shift the limits it is held to.
PartChange ChangePart(const std::optional<StoredBest>& before, const BandStats& runBandBefore, const RunRecord& run,
                      const ScoredPart& part) {
    const auto [low, high] = NormTable::Fence(NormTable::Blend(part.prior, runBandBefore));
    // The init-captures copy low and high because C++17 does not let a lambda capture structured
    // bindings directly.
    auto fenced = [low = low, high = high](double best) { return std::clamp(best, low, high); };
    PartChange change;
    StoredBest& after = change.after;
    after.band = run.band;
    // First run of this part: the best keeps the raw score and only the counted value is limited.
    // With a fence of 20 to 80, a score of 95 stores best 95 and counted 80, and the band gains 1
    // user, 80 and 6400.
    if (!before) {
        after.best = part.score;
        after.plays = 1;
        after.counted = fenced(part.score);
        change.bands.push_back({run.band, 1, after.counted, after.counted * after.counted});
        return change;
    }
    after.best = std::max(before->best, part.score);
    after.plays = before->plays + 1;
    if (before->band == run.band) {
        // Only a better best changes what the user adds to the band.
        after.counted = before->counted;
        // The max keeps the counted value from falling when the fence has tightened since. With
        // best and counted at 70 and a new score of 90, an upper limit of 80 gives counted 80 and
        // a change of 0 users, +10 and +1500; an upper limit of 65 leaves 70 and changes nothing.
        if (after.best > before->best) after.counted = std::max(before->counted, fenced(after.best));
        change.bands.push_back({run.band, 0, after.counted - before->counted,
                                after.counted * after.counted - before->counted * before->counted});
    } else {
        // In a new band the best is fenced afresh even if this run did not beat it, as the limits
        // belong to run.band. The old band loses before->counted, not the best, because that is
        // the amount it was given.
        after.counted = fenced(after.best);
        change.bands.push_back({before->band, -1, -before->counted, -before->counted * before->counted});
        change.bands.push_back({run.band, 1, after.counted, after.counted * after.counted});
    }
    return change;
}

// Does in memory what ADD_TO_BAND does in SQL, so the two must stay in step. It does not look at
// change.band; the caller must pass a change meant for these stats.
void AddChange(BandStats& stats, const BandChange& change) {
    stats.users += change.users;
    stats.total += change.total;
    stats.totalSquares += change.totalSquares;
}

// Tries to insert the user's first row, otherwise updates the existing one, and returns the stored
// best and plays with the band as it stands after the run. A failure can leave part of the changes
// made in the session.
Result<PartOutcome> RecordPart(SqlSession& session, SqlDatabase::Dialect dialect, const RunRecord& run,
                               const ScoredPart& part) {
    using R = Result<PartOutcome>;
    // PostgreSQL runs several server processes on one database: lock the row so two runs of
    // the same user cannot both read the old best. SQLite writes are serialised already.
    const std::string select = std::string("SELECT best, plays, band, COALESCE(band_value, best) FROM bests "
                                           "WHERE user_id = ? AND game_index = ? AND block = ?") +
                               (dialect == SqlDatabase::Dialect::Postgres ? " FOR UPDATE" : "");
    const int64_t game = run.gameIndex;
    // Read before anything is written, since ChangePart needs the band without this run.
    auto bandNow = ReadBand(session, run.gameIndex, part.block, run.band);
    if (!bandNow) return R::Failure(bandNow.Error());
    auto addChanges = [&](const PartChange& change) -> Status {
        for (const auto& c : change.bands) {
            if (Status s =
                    AddToBand(session, dialect, run.gameIndex, part.block, c.band, c.users, c.total, c.totalSquares);
                !s)
                return s;
        }
        return {};
    };
    std::optional<PartChange> stored;
    auto existing = session.Run(select, {run.userId, game, part.block});
    if (!existing) return R::Failure(existing.Error());
    if (existing->rows.empty()) {
        PartChange change = ChangePart(std::nullopt, *bandNow, run, part);
        // FOR UPDATE cannot lock a row that does not exist yet, so two first runs of a user can
        // both get here. The conflict clause lets one insert, and `changes` tells which.
        auto inserted = session.Run("INSERT INTO bests (user_id, game_index, block, best, plays, band, band_value) "
                                    "VALUES (?, ?, ?, ?, 1, ?, ?) "
                                    "ON CONFLICT (user_id, game_index, block) DO NOTHING",
                                    {run.userId, game, part.block, part.score, run.band, change.after.counted});
        if (!inserted) return R::Failure(inserted.Error());
        if (inserted->changes == 1) {
            // The bands change only once the insert is known to have taken effect; doing it
            // earlier would count the user twice after a lost race.
            if (Status s = addChanges(change); !s) return R::Failure(s.Error());
            stored = std::move(change);
        } else {
            existing = session.Run(select, {run.userId, game, part.block}); // inserted meanwhile by a peer
            if (!existing) return R::Failure(existing.Error());
        }
    }
    // Still empty when the row existed from the start or a peer inserted it first; both cases
    // continue as an update of the row just selected.
    if (!stored) {
        if (existing->rows.empty()) return R::Failure("best score row vanished");
        const SqlRow& row = existing->rows[0];
        // The selected columns follow the order of StoredBest's fields: best, plays, band,
        // counted. For a row without a band_value, COALESCE takes the best as the counted amount.
        PartChange change =
            ChangePart(StoredBest{row.Double(0), row.Int(1), row.Text(2), row.Double(3)}, *bandNow, run, part);
        if (Status s = addChanges(change); !s) return R::Failure(s.Error());
        const StoredBest& after = change.after;
        // Writes the new counted value along with the band, so the next change takes out what
        // addChanges has just put in.
        if (Status s =
                session.Execute("UPDATE bests SET best = ?, plays = ?, band = ?, band_value = ? "
                                "WHERE user_id = ? AND game_index = ? AND block = ?",
                                {after.best, after.plays, run.band, after.counted, run.userId, game, part.block});
            !s) {
            return R::Failure(s.Error());
        }
        stored = std::move(change);
    }
    PartOutcome outcome;
    outcome.block = part.block;
    outcome.score = part.score;
    outcome.best = stored->after.best;
    outcome.plays = stored->after.plays;
    // Read again after the changes, so the returned aggregate includes this run.
    auto bandAfter = ReadBand(session, run.gameIndex, part.block, run.band);
    if (!bandAfter) return R::Failure(bandAfter.Error());
    outcome.band = *bandAfter;
    return outcome;
}

// Rows already in `band` are not selected, so a repeated call changes nothing. The counted value
// moves as it is and is not fenced against the new band.
Status MoveBests(SqlSession& session, SqlDatabase::Dialect dialect, int64_t userId, const std::string& band) {
    // Rows in the writers' one order: the user's bests, then the bands by game, block and band
    // (see PostgresRunBatch), so that this never deadlocks with a run writer.
    auto rows = session.Run(
        std::string("SELECT game_index, block, COALESCE(band_value, best), band FROM bests "
                    "WHERE user_id = ? AND band <> ?") +
            (dialect == SqlDatabase::Dialect::Postgres ? " ORDER BY game_index, block COLLATE \"C\" FOR UPDATE" : ""),
        {userId, band});
    if (!rows) return Status::From(rows);
    std::vector<BandMove> moves;
    for (const auto& row : rows->rows) {
        const int game = static_cast<int>(row.Int(0));
        const double counted = row.Double(2);
        // Each best makes two moves that cancel out over both bands: a counted 40 takes 1 user, 40
        // and 1600 from the old band and adds the same to the new one.
        moves.push_back({game, row.Text(1), {row.Text(3), -1, -counted, -counted * counted}});
        moves.push_back({game, row.Text(1), {band, 1, counted, counted * counted}});
    }
    if (Status s = AddInOrder(session, dialect, moves); !s) return s;
    // Only the rows read above move: a best a run writer added meanwhile (read committed: the
    // next statement would see it) keeps the band its sums were added to.
    for (const auto& row : rows->rows) {
        if (Status s = session.Execute("UPDATE bests SET band = ? WHERE user_id = ? AND game_index = ? AND block = ?",
                                       {band, userId, row.Int(0), row.Text(1)});
            !s) {
            return s;
        }
    }
    return {};
}

// RETURNING gives back what each deleted row had added to its band, which could not be read once
// the rows are gone. The rows come in no set order, so AddInOrder sorts the moves.
Status DeleteBests(SqlSession& session, SqlDatabase::Dialect dialect, int64_t userId) {
    // Deleted first, so the bests are locked before the bands (the writers' one order).
    auto bests = session.Run(
        "DELETE FROM bests WHERE user_id = ? RETURNING game_index, block, COALESCE(band_value, best), band", {userId});
    if (!bests) return Status::From(bests);
    std::vector<BandMove> moves;
    for (const auto& row : bests->rows) {
        const double counted = row.Double(2);
        moves.push_back({static_cast<int>(row.Int(0)), row.Text(1), {row.Text(3), -1, -counted, -counted * counted}});
    }
    return AddInOrder(session, dialect, moves);
}

} // namespace StoreBests

// A game the user has no row for counts as 0 plays, not as an error.
Result<int64_t> TrainStore::PlayCount(int64_t userId, int gameIndex) {
    return database_->Query<int64_t>(
        Access::Read, "SELECT plays FROM bests WHERE user_id = ? AND game_index = ? AND block = ''",
        {userId, int64_t{gameIndex}},
        [](const SqlRows& rows) { return rows.rows.empty() ? int64_t{0} : rows.rows[0].Int(0); });
}

// Gives the best as scored, not the fenced band_value. Games without a row are missing from the
// list instead of appearing with zero.
Result<std::vector<BestRecord>> TrainStore::Bests(int64_t userId) {
    return database_->Query<std::vector<BestRecord>>(
        Access::Read, "SELECT game_index, best, plays FROM bests WHERE user_id = ? AND block = '' ORDER BY game_index",
        {userId}, [](const SqlRows& rows) {
            std::vector<BestRecord> bests;
            for (const auto& row : rows.rows) {
                bests.push_back({static_cast<int>(row.Int(0)), row.Double(1), row.Int(2)});
            }
            return bests;
        });
}

// The rank is one more than the number of strictly better bests in the game, across all bands.
// Ties share a rank: 90, 80, 80 and 70 rank 1, 2, 2 and 4.
Result<std::vector<GameRank>> TrainStore::Ranks(int64_t userId) {
    return database_->Query<std::vector<GameRank>>(
        Access::Read,
        "SELECT b.game_index, (SELECT COUNT(*) FROM bests o WHERE o.game_index = b.game_index AND o.block = '' "
        "AND o.best > b.best) FROM bests b WHERE b.user_id = ? AND b.block = '' ORDER BY b.game_index",
        {userId}, [](const SqlRows& rows) {
            std::vector<GameRank> ranks;
            for (const auto& row : rows.rows) ranks.push_back({static_cast<int>(row.Int(0)), row.Int(1) + 1});
            return ranks;
        });
}

// Uses the same SELECT as RecordPart, so both add up a band's slots alike.
Result<BandStats> TrainStore::GetBandStats(int gameIndex, const std::string& block, const std::string& band) {
    return database_->Query<BandStats>(
        Access::Read, SELECT_BAND, {int64_t{gameIndex}, block, band},
        [](const SqlRows& rows) { return rows.rows.empty() ? BandStats{} : ReadBandStats(rows.rows[0], 0); });
}

Result<std::map<std::pair<int, std::string>, BandStats>> TrainStore::WholeRunBandStats() {
    using Map = std::map<std::pair<int, std::string>, BandStats>;
    // Grouping by game and band folds a band's slots into one map entry. Bands without a row have
    // no entry, so a lookup must allow for a missing key.
    return database_->Query<Map>(Access::Read,
                                 "SELECT game_index, band, SUM(users), SUM(total), SUM(total_sq) FROM band_stats "
                                 "WHERE block = '' GROUP BY game_index, band",
                                 {}, [](const SqlRows& rows) {
                                     Map stats;
                                     for (const auto& row : rows.rows)
                                         stats[{static_cast<int>(row.Int(0)), row.Text(1)}] = ReadBandStats(row, 2);
                                     return stats;
                                 });
}

} // namespace train
