#include "PostgresRunBatch.h"

#include "StoreBests.h"
#include "StoredOutcome.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <random>
#include <thread>
#include <tuple>

namespace train {

namespace {

using RunOutcome = RunWriter::RunOutcome;

// Every array statement orders its rows as the lock order wants; texts compare bytewise (the
// "C" collation), as std::string does, whatever the database's own collation.

// The runs go in as rows of parameters, one value each (RowsOfValues): an upload is several KB of
// JSON, which an array's text would have the database unescape. Keyed runs come in the order of
// their keys (by user, key), and the key goes in first: a peer storing the same key meanwhile
// (another server process) makes this wait for its commit, and the run then counts as stored.
constexpr const char* INSERT_RUNS =
    "INSERT INTO runs (user_id, game_index, mode, game_time, seconds, score, upload, created_at) VALUES ";

constexpr const char* INSERT_KEYED_RUNS =
    "INSERT INTO runs (user_id, game_index, mode, game_time, seconds, score, upload, created_at, idempotency_key) "
    "VALUES ";

constexpr const char* ON_KEY_CONFLICT = " ON CONFLICT (user_id, idempotency_key) WHERE idempotency_key IS NOT NULL "
                                        "DO NOTHING RETURNING user_id, idempotency_key, id";

// The statements over arrays have one good plan whatever the arrays hold; left to choose, the
// database plans some of them anew for every batch (most of their time).
constexpr const char* GENERIC_PLANS = "SET LOCAL plan_cache_mode = force_generic_plan";

constexpr const char* SELECT_KEYED_RUNS =
    "SELECT r.user_id, r.idempotency_key, r.game_index, r.outcome FROM runs r "
    "JOIN unnest(?::bigint[], ?::text[]) AS k(u, key) ON r.user_id = k.u AND r.idempotency_key = k.key";

// Locks the bests in order and gives them; a missing one is made as a stand-in with no plays,
// locked as well (the batch then writes it in full).
constexpr const char* LOCK_BESTS =
    "INSERT INTO bests (user_id, game_index, block, best, plays, band, band_value) "
    "SELECT u, g, b, 0, 0, '', NULL::float8 FROM unnest(?::bigint[], ?::int[], ?::text[]) AS k(u, g, b) "
    "ORDER BY u, g, b COLLATE \"C\" "
    "ON CONFLICT (user_id, game_index, block) DO UPDATE SET plays = bests.plays "
    "RETURNING user_id, game_index, block, best, plays, band, COALESCE(band_value, best)";

// The bands are read without a lock: the batch adds its changes to them at its end, in order,
// so that a band's rows (every user of a game and age shares them) are held only from there to
// the commit, which travels with it, and never across a round trip to this process.
constexpr const char* READ_BANDS =
    "SELECT s.game_index, s.block, s.band, SUM(s.users), SUM(s.total), SUM(s.total_sq) FROM band_stats s "
    "JOIN unnest(?::int[], ?::text[], ?::text[]) AS k(g, b, n) ON s.game_index = k.g AND s.block = k.b "
    "AND s.band = k.n GROUP BY s.game_index, s.block, s.band";

constexpr const char* WRITE_BESTS =
    "UPDATE bests SET best = v.best, plays = v.plays, band = v.band, band_value = v.counted "
    "FROM unnest(?::bigint[], ?::int[], ?::text[], ?::float8[], ?::bigint[], ?::text[], ?::float8[]) "
    "AS v(u, g, b, best, plays, band, counted) "
    "WHERE bests.user_id = v.u AND bests.game_index = v.g AND bests.block = v.b";

constexpr const char* DELETE_STAND_INS =
    "DELETE FROM bests USING unnest(?::bigint[], ?::int[], ?::text[]) AS k(u, g, b) "
    "WHERE bests.user_id = k.u AND bests.game_index = k.g AND bests.block = k.b AND bests.plays = 0";

// A band's sums are spread over BAND_SLOTS rows: a batch adds its changes to the rows of one
// slot, drawn at random, so that writers committing at once seldom queue for the same row (which
// each holds until its commit is on the disk).
constexpr const char* ADD_TO_BANDS =
    "INSERT INTO band_stats (game_index, block, band, slot, users, total, total_sq) "
    "SELECT g, b, n, ?::int, u, t, q FROM unnest(?::int[], ?::text[], ?::text[], ?::bigint[], ?::float8[], "
    "?::float8[]) AS v(g, b, n, u, t, q) ORDER BY g, b COLLATE \"C\", n COLLATE \"C\" "
    "ON CONFLICT (game_index, block, band, slot) DO UPDATE SET users = band_stats.users + excluded.users, "
    "total = band_stats.total + excluded.total, total_sq = band_stats.total_sq + excluded.total_sq";

constexpr int64_t BAND_SLOTS = 16;

constexpr const char* WRITE_OUTCOMES =
    "UPDATE runs SET outcome = v.outcome FROM unnest(?::bigint[], ?::text[]) AS v(id, outcome) WHERE runs.id = v.id";

/// A PostgreSQL array literal ("{1,2}", "{\"a\",\"b\"}"), bound as one text parameter.
class ArrayText {
public:
    ArrayText& operator<<(int64_t value) {
        Separate();
        text_ += std::to_string(value);
        return *this;
    }
    ArrayText& operator<<(double value) {
        Separate();
        char buffer[40];
        std::snprintf(buffer, sizeof buffer, "%.17g", value);
        text_ += buffer;
        return *this;
    }
    ArrayText& operator<<(const std::string& value) {
        Separate();
        text_ += '"';
        for (char c : value) {
            if (c == '"' || c == '\\') text_ += '\\';
            text_ += c;
        }
        text_ += '"';
        return *this;
    }
    SqlValue Value() const { return text_ + "}"; }

private:
    void Separate() { text_ += text_.size() > 1 ? "," : ""; }
    std::string text_ = "{";
};

/// Columns of arrays: one ArrayText per column, rows added with Add.
template <size_t N> class ArrayColumns {
public:
    template <class... T> void Add(const T&... cells) {
        static_assert(sizeof...(T) == N);
        size_t i = 0;
        ((columns_[i++] << cells), ...);
        ++rows_;
    }
    size_t Rows() const { return rows_; }
    std::vector<SqlValue> Params() const {
        std::vector<SqlValue> params;
        for (const auto& column : columns_) params.push_back(column.Value());
        return params;
    }

private:
    ArrayText columns_[N];
    size_t rows_ = 0;
};

/// An INSERT's VALUES rows ("(?, ?), (?, ?)") and their parameters, a row at a time.
class RowsOfValues {
public:
    explicit RowsOfValues(std::string statement) : sql_(std::move(statement)) {}
    template <class... T> void Add(T&&... cells) {
        sql_ += rows_++ > 0 ? ", (" : "(";
        for (size_t i = 0; i < sizeof...(T); ++i) sql_ += i > 0 ? ", ?" : "?";
        sql_ += ')';
        (params_.emplace_back(std::forward<T>(cells)), ...);
    }
    size_t Rows() const { return rows_; }
    SqlStatement Statement(const char* tail = "") const { return {sql_ + tail, params_}; }

private:
    std::string sql_;
    std::vector<SqlValue> params_;
    size_t rows_ = 0;
};

struct BestKey {
    int64_t userId;
    int64_t gameIndex;
    std::string block;
    bool operator<(const BestKey& o) const {
        return std::tie(userId, gameIndex, block) < std::tie(o.userId, o.gameIndex, o.block);
    }
};

struct BandKey {
    int64_t gameIndex;
    std::string block;
    std::string band;
    bool operator<(const BandKey& o) const {
        return std::tie(gameIndex, block, band) < std::tie(o.gameIndex, o.block, o.band);
    }
};

using UserKey = std::pair<int64_t, std::string>;

/// The run whose key a keyed run shares: the stored one (another upload's, maybe another
/// process's) or the first of the batch.
struct KeyOwner {
    int64_t gameIndex = 0;
    std::optional<size_t> fresh;        ///< the batch's run stored under the key now
    std::optional<std::string> outcome; ///< the stored run's outcome text
};

std::minstd_rand& Random() {
    thread_local std::minstd_rand random(std::random_device{}());
    return random;
}

double WholeScore(const RunRecord& run) {
    double score = 0;
    for (const auto& part : run.parts) {
        if (part.block.empty()) score = part.score;
    }
    return score;
}

/// Begins, inserts the runs, locks their bests and reads their bands in one round trip, works
/// the runs out one after another as if each were stored alone, and writes and commits in a
/// second round trip (a third only for keys stored before). A run's fence and band figures are
/// those of the band as last committed, with the batch's earlier runs.
Result<std::vector<RunOutcome>> StoreBatch(SqlSession& db, const std::vector<const RunRecord*>& runs) {
    using R = Result<std::vector<RunOutcome>>;
    std::vector<std::optional<RunOutcome>> outcomes(runs.size());
    // Runs to store now (not repeats of a stored key), in the batch's order, and their ids.
    std::vector<size_t> fresh;
    std::map<UserKey, KeyOwner> owners;
    std::map<UserKey, int64_t> keyedIds;
    // Every run's bests are locked at once; a repeated key's are written back as they were (a
    // stand-in it made is deleted). Bands: as read, with the batch's changes; and the changes.
    std::map<BestKey, std::optional<StoredBest>> bests;
    std::map<BandKey, BandStats> bands, added;

    RowsOfValues plain(INSERT_RUNS);
    RowsOfValues keyed(INSERT_KEYED_RUNS);
    for (size_t i = 0; i < runs.size(); ++i) {
        const RunRecord& run = *runs[i];
        for (const auto& part : run.parts) {
            bests[{run.userId, run.gameIndex, part.block}];
            bands[{run.gameIndex, part.block, run.band}];
        }
        if (run.idempotencyKey.empty()) {
            plain.Add(run.userId, int64_t{run.gameIndex}, int64_t{run.mode}, int64_t{run.gameTime}, run.seconds,
                      WholeScore(run), run.uploadJson, run.now);
            fresh.push_back(i);
        } else owners.emplace(UserKey{run.userId, run.idempotencyKey}, KeyOwner{run.gameIndex, i, {}});
    }
    // The map's order is the lock order (std::string compares bytewise).
    for (const auto& [key, owner] : owners) {
        const RunRecord& run = *runs[*owner.fresh];
        keyed.Add(run.userId, int64_t{run.gameIndex}, int64_t{run.mode}, int64_t{run.gameTime}, run.seconds,
                  WholeScore(run), run.uploadJson, run.now, run.idempotencyKey);
    }
    ArrayColumns<3> bestKeys;
    for (const auto& [key, best] : bests) bestKeys.Add(key.userId, key.gameIndex, key.block);
    ArrayColumns<3> bandKeys;
    for (const auto& [key, stats] : bands) bandKeys.Add(key.gameIndex, key.block, key.band);
    // BEGIN goes with them; the caller rolls back after a failure.
    std::vector<SqlStatement> first{{"BEGIN", {}}, {GENERIC_PLANS, {}}};
    if (plain.Rows() > 0) first.push_back(plain.Statement());
    if (keyed.Rows() > 0) first.push_back(keyed.Statement(ON_KEY_CONFLICT));
    first.push_back({LOCK_BESTS, bestKeys.Params()});
    first.push_back({READ_BANDS, bandKeys.Params()});
    auto locked = db.RunTogether(first, false);
    if (!locked) return R::Failure(locked.Error());
    const SqlRows& lockedBests = (*locked)[locked->size() - 2];
    const SqlRows& readBands = locked->back();

    if (keyed.Rows() > 0) {
        for (const auto& row : (*locked)[locked->size() - 3].rows) keyedIds[{row.Int(0), row.Text(1)}] = row.Int(2);
        // Keys stored before: their runs' outcomes answer.
        ArrayColumns<2> taken;
        for (auto& [key, owner] : owners) {
            if (!keyedIds.count(key)) {
                owner.fresh.reset();
                taken.Add(key.first, key.second);
            }
        }
        if (taken.Rows() > 0) {
            auto stored = db.Run(SELECT_KEYED_RUNS, taken.Params());
            if (!stored) return R::Failure(stored.Error());
            for (const auto& row : stored->rows) {
                KeyOwner& owner = owners[{row.Int(0), row.Text(1)}];
                owner.gameIndex = row.Int(2);
                if (!row.IsNull(3)) owner.outcome = row.Text(3);
            }
        }
        for (size_t i = 0; i < runs.size(); ++i) {
            const RunRecord& run = *runs[i];
            if (run.idempotencyKey.empty()) continue;
            const KeyOwner& owner = owners[{run.userId, run.idempotencyKey}];
            if (owner.fresh == i) fresh.push_back(i);
        }
        std::sort(fresh.begin(), fresh.end());
    }

    for (const auto& row : lockedBests.rows) {
        auto& best = bests[{row.Int(0), row.Int(1), row.Text(2)}];
        // No plays: the stand-in made just now.
        if (row.Int(4) > 0) best = StoredBest{row.Double(3), row.Int(4), row.Text(5), row.Double(6)};
    }
    for (const auto& row : readBands.rows) {
        bands[{row.Int(0), row.Text(1), row.Text(2)}] = BandStats{row.Int(3), row.Double(4), row.Double(5)};
    }

    // The runs one after another, as if each were stored alone.
    ArrayColumns<2> keyedOutcomes;
    for (size_t i : fresh) {
        const RunRecord& run = *runs[i];
        std::vector<PartOutcome> parts;
        for (const auto& part : run.parts) {
            auto& best = bests[{run.userId, run.gameIndex, part.block}];
            BandStats& runBand = bands[{run.gameIndex, part.block, run.band}];
            PartChange change = StoreBests::ChangePart(best, runBand, run, part);
            for (const auto& c : change.bands) {
                StoreBests::AddChange(bands[{run.gameIndex, part.block, c.band}], c);
                StoreBests::AddChange(added[{run.gameIndex, part.block, c.band}], c);
            }
            best = change.after;
            parts.push_back({part.block, part.score, change.after.best, change.after.plays, runBand});
        }
        if (!run.idempotencyKey.empty()) {
            keyedOutcomes.Add(keyedIds[{run.userId, run.idempotencyKey}], StoredOutcome::ToText(parts));
            owners[{run.userId, run.idempotencyKey}].outcome = StoredOutcome::ToText(parts);
        }
        outcomes[i] = std::move(parts);
    }
    // Repeats of a key answer with its run's outcome, or refuse when that run was another game's.
    for (size_t i = 0; i < runs.size(); ++i) {
        if (outcomes[i]) continue;
        const KeyOwner& owner = owners[{runs[i]->userId, runs[i]->idempotencyKey}];
        if (owner.gameIndex != runs[i]->gameIndex)
            outcomes[i] = RunOutcome::Failure(std::string(RunWriter::KEY_REUSED));
        else if (!owner.outcome) outcomes[i] = RunOutcome::Failure("stored run of the key vanished");
        else outcomes[i] = StoredOutcome::FromText(*owner.outcome);
    }

    ArrayColumns<7> bestRows;
    ArrayColumns<3> standIns;
    for (const auto& [key, best] : bests) {
        if (best)
            bestRows.Add(key.userId, key.gameIndex, key.block, best->best, best->plays, best->band, best->counted);
        else standIns.Add(key.userId, key.gameIndex, key.block);
    }
    ArrayColumns<6> bandRows;
    for (const auto& [key, change] : added) {
        bandRows.Add(key.gameIndex, key.block, key.band, change.users, change.total, change.totalSquares);
    }
    std::vector<SqlStatement> writes;
    if (bestRows.Rows() > 0) writes.push_back({WRITE_BESTS, bestRows.Params()});
    if (standIns.Rows() > 0) writes.push_back({DELETE_STAND_INS, standIns.Params()});
    if (bandRows.Rows() > 0) {
        std::vector<SqlValue> params{static_cast<int64_t>(Random()() % BAND_SLOTS)};
        for (auto& column : bandRows.Params()) params.push_back(std::move(column));
        writes.push_back({ADD_TO_BANDS, std::move(params)});
    }
    if (keyedOutcomes.Rows() > 0) writes.push_back({WRITE_OUTCOMES, keyedOutcomes.Params()});
    if (auto written = db.RunTogether(writes, true); !written) return R::Failure(written.Error());

    std::vector<RunOutcome> results;
    results.reserve(runs.size());
    for (auto& outcome : outcomes) results.push_back(std::move(*outcome));
    return results;
}

/// StoreBatch in a transaction of its own, run again after a conflict.
Result<std::vector<RunOutcome>> StoreWithRetries(SqlSession& db, const std::vector<const RunRecord*>& runs) {
    using R = Result<std::vector<RunOutcome>>;
    for (int attempt = 1;; ++attempt) {
        R stored = StoreBatch(db, runs);
        if (stored) return stored;
        db.Rollback();
        if (!IsTransactionConflict(stored.Error()) || attempt == PostgresRunBatch::MAX_ATTEMPTS) return stored;
        // The other transaction goes on meanwhile; a random wait keeps two retries from meeting again.
        const int64_t upTo = int64_t{1} << std::min(attempt, 6);
        std::this_thread::sleep_for(std::chrono::microseconds(200 + Random()() % (upTo * 200)));
    }
}

} // namespace

namespace PostgresRunBatch {

std::vector<RunOutcome> Commit(SqlDatabase& database, const std::vector<const RunRecord*>& runs) {
    auto session = database.Acquire(SqlDatabase::Access::Write);
    if (!session) return std::vector<RunOutcome>(runs.size(), RunOutcome::Failure(session.Error()));
    auto stored = StoreWithRetries(**session, runs);
    if (stored) return std::move(*stored);
    if (runs.size() == 1 || IsTransactionConflict(stored.Error())) {
        return std::vector<RunOutcome>(runs.size(), RunOutcome::Failure(stored.Error()));
    }
    // Something in one run failed the batch: each run alone, so that it fails alone.
    std::vector<RunOutcome> outcomes;
    outcomes.reserve(runs.size());
    for (const RunRecord* run : runs) {
        auto alone = StoreWithRetries(**session, {run});
        outcomes.push_back(alone ? std::move((*alone)[0]) : RunOutcome::Failure(alone.Error()));
    }
    return outcomes;
}

} // namespace PostgresRunBatch

} // namespace train
