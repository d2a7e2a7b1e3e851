#include "StoreBests.h"

#include "NormTable.h"
#include "TrainStore.h"

#include <algorithm>

namespace train {

namespace {

using Access = SqlDatabase::Access;

constexpr const char* ADD_TO_BAND =
    "INSERT INTO band_stats (game_index, block, band, users, total, total_sq) VALUES (?, ?, ?, ?, ?, ?) "
    "ON CONFLICT (game_index, block, band) DO UPDATE SET users = band_stats.users + excluded.users, "
    "total = band_stats.total + excluded.total, total_sq = band_stats.total_sq + excluded.total_sq";

/// Adds `users` users with these sums to a band's aggregate (negative figures take them out).
Status AddToBand(SqlSession& session, int gameIndex, const std::string& block, const std::string& band, int64_t users,
                 double total, double totalSquares) {
    if (users == 0 && total == 0 && totalSquares == 0) return {};
    return Status::From(session.Run(ADD_TO_BAND, {int64_t{gameIndex}, block, band, users, total, totalSquares}));
}

Status AddBest(SqlSession& session, int gameIndex, const std::string& block, const std::string& band, double best) {
    return AddToBand(session, gameIndex, block, band, 1, best, best * best);
}

Status RemoveBest(SqlSession& session, int gameIndex, const std::string& block, const std::string& band, double best) {
    return AddToBand(session, gameIndex, block, band, -1, -best, -best * best);
}

BandStats ReadBandStats(const SqlRow& row, size_t first) {
    return BandStats{row.Int(first), row.Double(first + 1), row.Double(first + 2)};
}

constexpr const char* SELECT_BAND =
    "SELECT users, total, total_sq FROM band_stats WHERE game_index = ? AND block = ? AND band = ?";

Result<BandStats> ReadBand(SqlSession& session, int gameIndex, const std::string& block, const std::string& band) {
    auto rows = session.Run(SELECT_BAND, {int64_t{gameIndex}, block, band});
    if (!rows) return Result<BandStats>::Failure(rows.Error());
    return rows->rows.empty() ? BandStats{} : ReadBandStats(rows->rows[0], 0);
}

} // namespace

namespace StoreBests {

Result<PartOutcome> RecordPart(SqlSession& session, SqlDatabase::Dialect dialect, const RunRecord& run,
                               const ScoredPart& part) {
    using R = Result<PartOutcome>;
    // PostgreSQL runs several server processes on one database: lock the row so two runs of
    // the same user cannot both read the old best. SQLite writes are serialised already.
    const std::string select = std::string("SELECT best, plays, band, COALESCE(band_value, best) FROM bests "
                                           "WHERE user_id = ? AND game_index = ? AND block = ?") +
                               (dialect == SqlDatabase::Dialect::Postgres ? " FOR UPDATE" : "");
    const int64_t game = run.gameIndex;
    auto bandNow = ReadBand(session, run.gameIndex, part.block, run.band);
    if (!bandNow) return R::Failure(bandNow.Error());
    const auto [low, high] = NormTable::Fence(NormTable::Blend(part.prior, *bandNow));
    auto fenced = [low = low, high = high](double best) { return std::clamp(best, low, high); };
    PartOutcome outcome;
    outcome.block = part.block;
    outcome.score = part.score;
    auto existing = session.Run(select, {run.userId, game, part.block});
    if (!existing) return R::Failure(existing.Error());
    if (existing->rows.empty()) {
        const double counted = fenced(part.score);
        auto inserted = session.Run("INSERT INTO bests (user_id, game_index, block, best, plays, band, band_value) "
                                    "VALUES (?, ?, ?, ?, 1, ?, ?) "
                                    "ON CONFLICT (user_id, game_index, block) DO NOTHING",
                                    {run.userId, game, part.block, part.score, run.band, counted});
        if (!inserted) return R::Failure(inserted.Error());
        if (inserted->changes == 1) {
            if (Status s = AddBest(session, run.gameIndex, part.block, run.band, counted); !s)
                return R::Failure(s.Error());
            outcome.best = part.score;
            outcome.plays = 1;
        } else {
            existing = session.Run(select, {run.userId, game, part.block}); // inserted meanwhile by a peer
            if (!existing) return R::Failure(existing.Error());
        }
    }
    if (outcome.plays == 0) {
        if (existing->rows.empty()) return R::Failure("best score row vanished");
        const SqlRow& row = existing->rows[0];
        const double oldBest = row.Double(0);
        const std::string oldBand = row.Text(2);
        const double oldCounted = row.Double(3);
        outcome.best = std::max(oldBest, part.score);
        outcome.plays = row.Int(1) + 1;
        double counted = oldCounted;
        if (oldBand == run.band) {
            // Only a better best changes what the user adds to the band.
            if (outcome.best > oldBest) counted = std::max(oldCounted, fenced(outcome.best));
            if (Status s = AddToBand(session, run.gameIndex, part.block, run.band, 0, counted - oldCounted,
                                     counted * counted - oldCounted * oldCounted);
                !s) {
                return R::Failure(s.Error());
            }
        } else {
            counted = fenced(outcome.best);
            if (Status s = RemoveBest(session, run.gameIndex, part.block, oldBand, oldCounted); !s) {
                return R::Failure(s.Error());
            }
            if (Status s = AddBest(session, run.gameIndex, part.block, run.band, counted); !s) {
                return R::Failure(s.Error());
            }
        }
        if (Status s = session.Execute("UPDATE bests SET best = ?, plays = ?, band = ?, band_value = ? "
                                       "WHERE user_id = ? AND game_index = ? AND block = ?",
                                       {outcome.best, outcome.plays, run.band, counted, run.userId, game, part.block});
            !s) {
            return R::Failure(s.Error());
        }
    }
    auto bandAfter = ReadBand(session, run.gameIndex, part.block, run.band);
    if (!bandAfter) return R::Failure(bandAfter.Error());
    outcome.band = *bandAfter;
    return outcome;
}

Status MoveBests(SqlSession& session, int64_t userId, const std::string& band) {
    auto rows = session.Run(
        "SELECT game_index, block, COALESCE(band_value, best), band FROM bests WHERE user_id = ? AND band <> ?",
        {userId, band});
    if (!rows) return Status::From(rows);
    for (const auto& row : rows->rows) {
        const int game = static_cast<int>(row.Int(0));
        if (Status s = RemoveBest(session, game, row.Text(1), row.Text(3), row.Double(2)); !s) return s;
        if (Status s = AddBest(session, game, row.Text(1), band, row.Double(2)); !s) return s;
    }
    return session.Execute("UPDATE bests SET band = ? WHERE user_id = ?", {band, userId});
}

Status DeleteBests(SqlSession& session, int64_t userId) {
    auto bests = session.Run("SELECT game_index, block, COALESCE(band_value, best), band FROM bests WHERE user_id = ?",
                             {userId});
    if (!bests) return Status::From(bests);
    for (const auto& row : bests->rows) {
        if (Status s = RemoveBest(session, static_cast<int>(row.Int(0)), row.Text(1), row.Text(3), row.Double(2)); !s) {
            return s;
        }
    }
    return session.Execute("DELETE FROM bests WHERE user_id = ?", {userId});
}

} // namespace StoreBests

Result<int64_t> TrainStore::PlayCount(int64_t userId, int gameIndex) {
    return database_->Query<int64_t>(
        Access::Read, "SELECT plays FROM bests WHERE user_id = ? AND game_index = ? AND block = ''",
        {userId, int64_t{gameIndex}},
        [](const SqlRows& rows) { return rows.rows.empty() ? int64_t{0} : rows.rows[0].Int(0); });
}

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

Result<BandStats> TrainStore::GetBandStats(int gameIndex, const std::string& block, const std::string& band) {
    return database_->Query<BandStats>(
        Access::Read, SELECT_BAND, {int64_t{gameIndex}, block, band},
        [](const SqlRows& rows) { return rows.rows.empty() ? BandStats{} : ReadBandStats(rows.rows[0], 0); });
}

Result<std::map<std::pair<int, std::string>, BandStats>> TrainStore::WholeRunBandStats() {
    using Map = std::map<std::pair<int, std::string>, BandStats>;
    return database_->Query<Map>(Access::Read,
                                 "SELECT game_index, band, users, total, total_sq FROM band_stats WHERE block = ''", {},
                                 [](const SqlRows& rows) {
                                     Map stats;
                                     for (const auto& row : rows.rows)
                                         stats[{static_cast<int>(row.Int(0)), row.Text(1)}] = ReadBandStats(row, 2);
                                     return stats;
                                 });
}

} // namespace train
