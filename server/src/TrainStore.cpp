#include "TrainStore.h"

#include "Json.h"

#include <algorithm>

namespace train {

namespace {

using Access = SqlDatabase::Access;

// Shared by both dialects; only the identity column differs.
const char* const SCHEMA[] = {
    "CREATE TABLE IF NOT EXISTS users ("
    " id @ID,"
    " account TEXT NOT NULL UNIQUE,"
    " password_hash TEXT NOT NULL,"
    " sex INTEGER NOT NULL,"
    " birth_year INTEGER NOT NULL,"
    " education INTEGER NOT NULL,"
    " analyze_flag INTEGER NOT NULL DEFAULT 0,"
    " info_confirmed_at BIGINT NOT NULL,"
    " created_at BIGINT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS logins ("
    " id @ID,"
    " user_id BIGINT NOT NULL,"
    " access_digest TEXT NOT NULL UNIQUE,"
    " refresh_digest TEXT NOT NULL UNIQUE,"
    " created_at BIGINT NOT NULL,"
    " expires_at BIGINT NOT NULL)",
    "CREATE INDEX IF NOT EXISTS logins_user ON logins (user_id)",
    "CREATE TABLE IF NOT EXISTS devices ("
    " user_id BIGINT NOT NULL,"
    " device_id TEXT NOT NULL,"
    " os INTEGER NOT NULL,"
    " os_version TEXT NOT NULL,"
    " app_version TEXT NOT NULL,"
    " first_seen BIGINT NOT NULL,"
    " last_seen BIGINT NOT NULL,"
    " PRIMARY KEY (user_id, device_id))",
    "CREATE TABLE IF NOT EXISTS runs ("
    " id @ID,"
    " user_id BIGINT NOT NULL,"
    " game_index INTEGER NOT NULL,"
    " mode INTEGER NOT NULL,"
    " game_time INTEGER NOT NULL,"
    " seconds DOUBLE PRECISION NOT NULL,"
    " score DOUBLE PRECISION NOT NULL,"
    " upload TEXT NOT NULL,"
    " created_at BIGINT NOT NULL,"
    " idempotency_key TEXT,"
    " outcome TEXT)",
    "CREATE INDEX IF NOT EXISTS runs_user_game ON runs (user_id, game_index)",
    "CREATE TABLE IF NOT EXISTS bests ("
    " user_id BIGINT NOT NULL,"
    " game_index INTEGER NOT NULL,"
    " block TEXT NOT NULL,"
    " best DOUBLE PRECISION NOT NULL,"
    " plays BIGINT NOT NULL,"
    " band TEXT NOT NULL,"
    " PRIMARY KEY (user_id, game_index, block))",
    "CREATE INDEX IF NOT EXISTS bests_game_best ON bests (game_index, block, best)",
    "CREATE TABLE IF NOT EXISTS band_stats ("
    " game_index INTEGER NOT NULL,"
    " block TEXT NOT NULL,"
    " band TEXT NOT NULL,"
    " users BIGINT NOT NULL,"
    " total DOUBLE PRECISION NOT NULL,"
    " total_sq DOUBLE PRECISION NOT NULL,"
    " PRIMARY KEY (game_index, block, band))",
    "CREATE TABLE IF NOT EXISTS reports ("
    " id @ID,"
    " user_id BIGINT,"
    " kind TEXT NOT NULL,"
    " type INTEGER NOT NULL,"
    " message TEXT NOT NULL,"
    " detail TEXT NOT NULL,"
    " created_at BIGINT NOT NULL)",
    "CREATE INDEX IF NOT EXISTS reports_user ON reports (user_id)",
};

constexpr const char* ADD_TO_BAND =
    "INSERT INTO band_stats (game_index, block, band, users, total, total_sq) VALUES (?, ?, ?, ?, ?, ?) "
    "ON CONFLICT (game_index, block, band) DO UPDATE SET users = band_stats.users + excluded.users, "
    "total = band_stats.total + excluded.total, total_sq = band_stats.total_sq + excluded.total_sq";

Status AddToBand(SqlSession& session, int gameIndex, const std::string& block, const std::string& band,
                 int64_t users, double total, double totalSquares) {
    if (users == 0 && total == 0 && totalSquares == 0) return {};
    return Status::From(session.Run(ADD_TO_BAND, {int64_t{gameIndex}, block, band, users, total, totalSquares}));
}

template <class T>
Result<T> Fail(const std::string& error) { return Result<T>::Failure(error); }

// A run sent with an Idempotency-Key keeps it, unique per user, and the outcome it was answered
// with, for as long as the run is stored. Runs without a key are not in the index.
constexpr const char* RUN_KEY_INDEX =
    "CREATE UNIQUE INDEX IF NOT EXISTS runs_user_key ON runs (user_id, idempotency_key) "
    "WHERE idempotency_key IS NOT NULL";
constexpr const char* RUN_KEY_CONFLICT = "ON CONFLICT (user_id, idempotency_key) WHERE idempotency_key IS NOT NULL";

/// The outcome of a run as stored with its key: one object per part.
std::string OutcomeText(const std::vector<PartOutcome>& outcomes) {
    Json parts = Json::array();
    for (const auto& o : outcomes) {
        parts.push_back({{"block", o.block}, {"score", o.score}, {"best", o.best}, {"plays", o.plays},
                         {"users", o.band.users}, {"total", o.band.total}, {"total_sq", o.band.totalSquares}});
    }
    return DumpJson(parts);
}

Result<std::vector<PartOutcome>> ParseOutcome(const std::string& text) {
    using R = Result<std::vector<PartOutcome>>;
    Json parts = ParseJson(text);
    if (!parts.is_array()) return R::Failure("stored run outcome is not readable");
    std::vector<PartOutcome> outcomes;
    for (const auto& p : parts) {
        if (!p.is_object()) return R::Failure("stored run outcome is not readable");
        PartOutcome o;
        o.block = p.value("block", std::string());
        o.score = p.value("score", 0.0);
        o.best = p.value("best", 0.0);
        o.plays = p.value("plays", int64_t{0});
        o.band = {p.value("users", int64_t{0}), p.value("total", 0.0), p.value("total_sq", 0.0)};
        outcomes.push_back(std::move(o));
    }
    return outcomes;
}

}  // namespace

TrainStore::TrainStore(std::unique_ptr<SqlDatabase> database) : database_(std::move(database)) {
    runWriter_ = std::thread([this]() { WriteRuns(); });
}

TrainStore::~TrainStore() {
    {
        std::lock_guard<std::mutex> lock(runsMutex_);
        stopping_ = true;
    }
    runQueued_.notify_one();
    runWriter_.join();
}

Result<std::unique_ptr<TrainStore>> TrainStore::Open(const std::string& target, int poolSize) {
    using Opened = Result<std::unique_ptr<TrainStore>>;
    auto database = SqlDatabase::Open(target, poolSize);
    if (!database) return Opened::Failure(database.Error());
    auto store = std::make_unique<TrainStore>(std::move(database.Value()));
    Status schema = store->CreateSchema();
    if (!schema) return Opened::Failure("cannot create the schema: " + schema.Error());
    return Opened(std::move(store));
}

Status TrainStore::CreateSchema() {
    auto session = database_->Acquire(Access::Write);
    if (!session) return Status::Failure(session.Error());
    const std::string id = GetDialect() == SqlDatabase::Dialect::Postgres ? "BIGSERIAL PRIMARY KEY"
                                                                          : "INTEGER PRIMARY KEY";
    SqlTransaction transaction(**session);
    if (Status s = transaction.Begin(); !s) return s;
    for (std::string sql : SCHEMA) {
        if (auto at = sql.find("@ID"); at != std::string::npos) sql.replace(at, 3, id);
        if (auto run = (*session)->Run(sql, {}); !run) return Status::From(run);
    }
    if (Status s = AddRunKeyColumns(**session); !s) return s;
    return transaction.Commit();
}

Status TrainStore::AddRunKeyColumns(SqlSession& session) {
    // Databases made before runs kept their idempotency key gain the columns.
    if (GetDialect() == SqlDatabase::Dialect::Postgres) {
        for (const char* sql : {"ALTER TABLE runs ADD COLUMN IF NOT EXISTS idempotency_key TEXT",
                                "ALTER TABLE runs ADD COLUMN IF NOT EXISTS outcome TEXT"}) {
            if (auto r = session.Run(sql, {}); !r) return Status::From(r);
        }
    } else {
        auto columns = session.Run("SELECT name FROM pragma_table_info('runs')", {});
        if (!columns) return Status::From(columns);
        bool hasKey = false;
        bool hasOutcome = false;
        for (const auto& row : columns->rows) {
            hasKey = hasKey || row.Text(0) == "idempotency_key";
            hasOutcome = hasOutcome || row.Text(0) == "outcome";
        }
        if (!hasKey) {
            if (auto r = session.Run("ALTER TABLE runs ADD COLUMN idempotency_key TEXT", {}); !r) return Status::From(r);
        }
        if (!hasOutcome) {
            if (auto r = session.Run("ALTER TABLE runs ADD COLUMN outcome TEXT", {}); !r) return Status::From(r);
        }
    }
    return Status::From(session.Run(RUN_KEY_INDEX, {}));
}

Result<std::optional<int64_t>> TrainStore::CreateUser(const std::string& account, const std::string& passwordHash,
                                                      const UserProfile& profile, int64_t now) {
    using R = Result<std::optional<int64_t>>;
    auto session = database_->Acquire(Access::Write);
    if (!session) return R::Failure(session.Error());
    auto rows = (*session)->Run(
        "INSERT INTO users (account, password_hash, sex, birth_year, education, analyze_flag, info_confirmed_at, "
        "created_at) VALUES (?, ?, ?, ?, ?, 0, ?, ?) ON CONFLICT (account) DO NOTHING RETURNING id",
        {account, passwordHash, int64_t{profile.sex}, int64_t{profile.birthYear}, int64_t{profile.education}, now,
         now});
    if (!rows) return R::Failure(rows.Error());
    if (rows->rows.empty()) return std::optional<int64_t>();
    return std::optional<int64_t>(rows->rows[0].Int(0));
}

Result<std::optional<AccountRecord>> TrainStore::FindAccount(const std::string& account) {
    using R = Result<std::optional<AccountRecord>>;
    auto session = database_->Acquire(Access::Read);
    if (!session) return R::Failure(session.Error());
    auto rows = (*session)->Run("SELECT id, account, password_hash FROM users WHERE account = ?", {account});
    if (!rows) return R::Failure(rows.Error());
    if (rows->rows.empty()) return std::optional<AccountRecord>();
    const SqlRow& row = rows->rows[0];
    return std::optional<AccountRecord>(AccountRecord{row.Int(0), row.Text(1), row.Text(2)});
}

Result<int64_t> TrainStore::CreateLogin(int64_t userId, const std::string& accessDigest,
                                        const std::string& refreshDigest, int64_t now, int64_t expiresAt) {
    auto session = database_->Acquire(Access::Write);
    if (!session) return Fail<int64_t>(session.Error());
    auto rows = (*session)->Run(
        "INSERT INTO logins (user_id, access_digest, refresh_digest, created_at, expires_at) VALUES (?, ?, ?, ?, ?) "
        "RETURNING id",
        {userId, accessDigest, refreshDigest, now, expiresAt});
    if (!rows) return Fail<int64_t>(rows.Error());
    if (rows->rows.empty()) return Fail<int64_t>("login insert returned no id");
    return rows->rows[0].Int(0);
}

Result<std::optional<SignedIn>> TrainStore::FindLogin(const std::string& accessDigest, int64_t now) {
    using R = Result<std::optional<SignedIn>>;
    auto session = database_->Acquire(Access::Read);
    if (!session) return R::Failure(session.Error());
    auto rows = (*session)->Run(
        "SELECT l.id, u.id, u.account, u.sex, u.birth_year, u.education, u.analyze_flag, u.info_confirmed_at "
        "FROM logins l JOIN users u ON u.id = l.user_id WHERE l.access_digest = ? AND l.expires_at > ?",
        {accessDigest, now});
    if (!rows) return R::Failure(rows.Error());
    if (rows->rows.empty()) return std::optional<SignedIn>();
    const SqlRow& row = rows->rows[0];
    SignedIn signedIn;
    signedIn.loginId = row.Int(0);
    signedIn.userId = row.Int(1);
    signedIn.account = row.Text(2);
    signedIn.profile = {static_cast<int>(row.Int(3)), static_cast<int>(row.Int(4)), static_cast<int>(row.Int(5))};
    signedIn.analyze = static_cast<int>(row.Int(6));
    signedIn.infoConfirmedAt = row.Int(7);
    return std::optional<SignedIn>(std::move(signedIn));
}

Status TrainStore::ExtendLogin(int64_t loginId, int64_t expiresAt) {
    auto session = database_->Acquire(Access::Write);
    if (!session) return Status::Failure(session.Error());
    return Status::From((*session)->Run("UPDATE logins SET expires_at = ? WHERE id = ?", {expiresAt, loginId}));
}

Status TrainStore::DeleteLogin(int64_t loginId) {
    auto session = database_->Acquire(Access::Write);
    if (!session) return Status::Failure(session.Error());
    return Status::From((*session)->Run("DELETE FROM logins WHERE id = ?", {loginId}));
}

Result<bool> TrainStore::LoginHasRefresh(int64_t loginId, const std::string& refreshDigest) {
    auto session = database_->Acquire(Access::Read);
    if (!session) return Fail<bool>(session.Error());
    auto rows = (*session)->Run("SELECT 1 FROM logins WHERE id = ? AND refresh_digest = ?", {loginId, refreshDigest});
    if (!rows) return Fail<bool>(rows.Error());
    return !rows->rows.empty();
}

Result<std::vector<int64_t>> TrainStore::OtherLogins(int64_t userId, int64_t keepLoginId) {
    using R = Result<std::vector<int64_t>>;
    auto session = database_->Acquire(Access::Read);
    if (!session) return R::Failure(session.Error());
    auto rows = (*session)->Run("SELECT id FROM logins WHERE user_id = ? AND id <> ?", {userId, keepLoginId});
    if (!rows) return R::Failure(rows.Error());
    std::vector<int64_t> ids;
    for (const auto& row : rows->rows) ids.push_back(row.Int(0));
    return ids;
}

Status TrainStore::SetPassword(int64_t userId, const std::string& passwordHash, int64_t keepLoginId) {
    auto session = database_->Acquire(Access::Write);
    if (!session) return Status::Failure(session.Error());
    SqlTransaction transaction(**session);
    if (Status s = transaction.Begin(); !s) return s;
    if (auto r = (*session)->Run("UPDATE users SET password_hash = ? WHERE id = ?", {passwordHash, userId}); !r) {
        return Status::From(r);
    }
    if (auto r = (*session)->Run("DELETE FROM logins WHERE user_id = ? AND id <> ?", {userId, keepLoginId}); !r) {
        return Status::From(r);
    }
    return transaction.Commit();
}

Status TrainStore::RecordDevice(int64_t userId, const std::string& deviceId, int os, const std::string& osVersion,
                                const std::string& appVersion, int64_t now) {
    auto session = database_->Acquire(Access::Write);
    if (!session) return Status::Failure(session.Error());
    return Status::From((*session)->Run(
        "INSERT INTO devices (user_id, device_id, os, os_version, app_version, first_seen, last_seen) "
        "VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT (user_id, device_id) DO UPDATE SET os = excluded.os, "
        "os_version = excluded.os_version, app_version = excluded.app_version, last_seen = excluded.last_seen",
        {userId, deviceId, int64_t{os}, osVersion, appVersion, now, now}));
}

Result<bool> TrainStore::HasDevice(int64_t userId, const std::string& deviceId) {
    auto session = database_->Acquire(Access::Read);
    if (!session) return Fail<bool>(session.Error());
    auto rows = (*session)->Run("SELECT 1 FROM devices WHERE user_id = ? AND device_id = ?", {userId, deviceId});
    if (!rows) return Fail<bool>(rows.Error());
    return !rows->rows.empty();
}

Status TrainStore::MoveBests(SqlSession& session, int64_t userId, const std::string& band) {
    auto rows = session.Run("SELECT game_index, block, best, band FROM bests WHERE user_id = ? AND band <> ?",
                            {userId, band});
    if (!rows) return Status::From(rows);
    for (const auto& row : rows->rows) {
        int game = static_cast<int>(row.Int(0));
        std::string block = row.Text(1);
        double best = row.Double(2);
        if (Status s = AddToBand(session, game, block, row.Text(3), -1, -best, -best * best); !s) return s;
        if (Status s = AddToBand(session, game, block, band, 1, best, best * best); !s) return s;
    }
    return Status::From(session.Run("UPDATE bests SET band = ? WHERE user_id = ?", {band, userId}));
}

Status TrainStore::UpdateProfile(int64_t userId, int birthYear, int education, const std::string& band,
                                 int64_t now) {
    auto session = database_->Acquire(Access::Write);
    if (!session) return Status::Failure(session.Error());
    SqlTransaction transaction(**session);
    if (Status s = transaction.Begin(); !s) return s;
    if (auto r = (*session)->Run("UPDATE users SET birth_year = ?, education = ?, info_confirmed_at = ? WHERE id = ?",
                                 {int64_t{birthYear}, int64_t{education}, now, userId});
        !r) {
        return Status::From(r);
    }
    if (Status s = MoveBests(**session, userId, band); !s) return s;
    return transaction.Commit();
}

Status TrainStore::DeleteUser(int64_t userId) {
    auto session = database_->Acquire(Access::Write);
    if (!session) return Status::Failure(session.Error());
    SqlSession& db = **session;
    SqlTransaction transaction(db);
    if (Status s = transaction.Begin(); !s) return s;
    auto bests = db.Run("SELECT game_index, block, best, band FROM bests WHERE user_id = ?", {userId});
    if (!bests) return Status::From(bests);
    for (const auto& row : bests->rows) {
        double best = row.Double(2);
        if (Status s = AddToBand(db, static_cast<int>(row.Int(0)), row.Text(1), row.Text(3), -1, -best, -best * best);
            !s) {
            return s;
        }
    }
    for (const char* sql : {"DELETE FROM bests WHERE user_id = ?", "DELETE FROM runs WHERE user_id = ?",
                            "DELETE FROM devices WHERE user_id = ?", "DELETE FROM logins WHERE user_id = ?",
                            "DELETE FROM reports WHERE user_id = ?", "DELETE FROM users WHERE id = ?"}) {
        if (auto r = db.Run(sql, {userId}); !r) return Status::From(r);
    }
    return transaction.Commit();
}

Result<PartOutcome> TrainStore::RecordPart(SqlSession& session, const RunRecord& run, const ScoredPart& part) {
    // PostgreSQL runs several server processes on one database: lock the row so two runs of
    // the same user cannot both read the old best. SQLite writes are serialised already.
    const std::string select = std::string("SELECT best, plays, band FROM bests WHERE user_id = ? AND game_index = ? "
                                           "AND block = ?") +
                               (GetDialect() == SqlDatabase::Dialect::Postgres ? " FOR UPDATE" : "");
    const int64_t game = run.gameIndex;
    PartOutcome outcome;
    outcome.block = part.block;
    outcome.score = part.score;
    auto existing = session.Run(select, {run.userId, game, part.block});
    if (!existing) return Fail<PartOutcome>(existing.Error());
    if (existing->rows.empty()) {
        auto inserted = session.Run(
            "INSERT INTO bests (user_id, game_index, block, best, plays, band) VALUES (?, ?, ?, ?, 1, ?) "
            "ON CONFLICT (user_id, game_index, block) DO NOTHING",
            {run.userId, game, part.block, part.score, run.band});
        if (!inserted) return Fail<PartOutcome>(inserted.Error());
        if (inserted->changes == 1) {
            if (Status s = AddToBand(session, run.gameIndex, part.block, run.band, 1, part.score, part.score * part.score);
                !s) {
                return Fail<PartOutcome>(s.Error());
            }
            outcome.best = part.score;
            outcome.plays = 1;
        } else {
            existing = session.Run(select, {run.userId, game, part.block});  // inserted meanwhile by a peer
            if (!existing) return Fail<PartOutcome>(existing.Error());
        }
    }
    if (outcome.plays == 0) {
        if (existing->rows.empty()) return Fail<PartOutcome>("best score row vanished");
        const SqlRow& row = existing->rows[0];
        double oldBest = row.Double(0);
        std::string oldBand = row.Text(2);
        outcome.best = std::max(oldBest, part.score);
        outcome.plays = row.Int(1) + 1;
        if (oldBand == run.band) {
            if (Status s = AddToBand(session, run.gameIndex, part.block, run.band, 0, outcome.best - oldBest,
                                     outcome.best * outcome.best - oldBest * oldBest);
                !s) {
                return Fail<PartOutcome>(s.Error());
            }
        } else {
            if (Status s = AddToBand(session, run.gameIndex, part.block, oldBand, -1, -oldBest, -oldBest * oldBest); !s) {
                return Fail<PartOutcome>(s.Error());
            }
            if (Status s = AddToBand(session, run.gameIndex, part.block, run.band, 1, outcome.best,
                                     outcome.best * outcome.best);
                !s) {
                return Fail<PartOutcome>(s.Error());
            }
        }
        auto updated = session.Run(
            "UPDATE bests SET best = ?, plays = ?, band = ? WHERE user_id = ? AND game_index = ? AND block = ?",
            {outcome.best, outcome.plays, run.band, run.userId, game, part.block});
        if (!updated) return Fail<PartOutcome>(updated.Error());
    }
    auto stats = session.Run("SELECT users, total, total_sq FROM band_stats WHERE game_index = ? AND block = ? AND band = ?",
                             {game, part.block, run.band});
    if (!stats) return Fail<PartOutcome>(stats.Error());
    if (!stats->rows.empty()) {
        const SqlRow& row = stats->rows[0];
        outcome.band = {row.Int(0), row.Double(1), row.Double(2)};
    }
    return outcome;
}

TrainStore::RunOutcome TrainStore::RecordRunSteps(SqlSession& db, const RunRecord& run) {
    double wholeScore = 0;
    for (const auto& part : run.parts) {
        if (part.block.empty()) wholeScore = part.score;
    }
    const bool keyed = !run.idempotencyKey.empty();
    int64_t runId = 0;
    if (keyed) {
        // The key goes in first: a peer storing the same key meanwhile (another server process
        // on PostgreSQL) makes this wait for its commit and then find its run.
        auto inserted = db.Run(
            std::string("INSERT INTO runs (user_id, game_index, mode, game_time, seconds, score, upload, created_at, "
                        "idempotency_key) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) ") +
                RUN_KEY_CONFLICT + " DO NOTHING RETURNING id",
            {run.userId, int64_t{run.gameIndex}, int64_t{run.mode}, int64_t{run.gameTime}, run.seconds, wholeScore,
             run.uploadJson, run.now, run.idempotencyKey});
        if (!inserted) return RunOutcome::Failure(inserted.Error());
        if (inserted->rows.empty()) return StoredOutcome(db, run);
        runId = inserted->rows[0].Int(0);
    } else {
        auto inserted = db.Run(
            "INSERT INTO runs (user_id, game_index, mode, game_time, seconds, score, upload, created_at) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
            {run.userId, int64_t{run.gameIndex}, int64_t{run.mode}, int64_t{run.gameTime}, run.seconds, wholeScore,
             run.uploadJson, run.now});
        if (!inserted) return RunOutcome::Failure(inserted.Error());
    }
    std::vector<PartOutcome> outcomes;
    outcomes.reserve(run.parts.size());
    for (const auto& part : run.parts) {
        auto outcome = RecordPart(db, run, part);
        if (!outcome) return RunOutcome::Failure(outcome.Error());
        outcomes.push_back(std::move(*outcome));
    }
    if (keyed) {
        if (auto r = db.Run("UPDATE runs SET outcome = ? WHERE id = ?", {OutcomeText(outcomes), runId}); !r) {
            return RunOutcome::Failure(r.Error());
        }
    }
    return outcomes;
}

TrainStore::RunOutcome TrainStore::StoredOutcome(SqlSession& db, const RunRecord& run) {
    auto stored = db.Run("SELECT game_index, outcome FROM runs WHERE user_id = ? AND idempotency_key = ?",
                         {run.userId, run.idempotencyKey});
    if (!stored) return RunOutcome::Failure(stored.Error());
    if (stored->rows.empty() || stored->rows[0].IsNull(1)) return RunOutcome::Failure("stored run of the key vanished");
    if (stored->rows[0].Int(0) != run.gameIndex) return RunOutcome::Failure(std::string(KEY_REUSED));
    return ParseOutcome(stored->rows[0].Text(1));
}

std::vector<TrainStore::RunOutcome> TrainStore::CommitBatch(const std::vector<PendingRun>& batch) {
    auto failAll = [&](const std::string& error) {
        return std::vector<RunOutcome>(batch.size(), RunOutcome::Failure(error));
    };
    auto session = database_->Acquire(Access::Write);
    if (!session) return failAll(session.Error());
    SqlSession& db = **session;
    SqlTransaction transaction(db);
    if (Status s = transaction.Begin(); !s) return failAll(s.Error());
    std::vector<RunOutcome> results;
    results.reserve(batch.size());
    for (const auto& pending : batch) {
        // A run that fails is rolled back alone; the others of the batch still commit.
        if (auto r = db.Run("SAVEPOINT run", {}); !r) return failAll(r.Error());
        RunOutcome result = RecordRunSteps(db, *pending.run);
        if (!result && !db.Run("ROLLBACK TO SAVEPOINT run", {})) return failAll(result.Error());
        if (auto r = db.Run("RELEASE SAVEPOINT run", {}); !r) return failAll(r.Error());
        results.push_back(std::move(result));
    }
    if (Status s = transaction.Commit(); !s) return failAll(s.Error());
    return results;
}

void TrainStore::WriteRuns() {
    std::unique_lock<std::mutex> lock(runsMutex_);
    for (;;) {
        runQueued_.wait(lock, [this]() { return !pendingRuns_.empty() || stopping_; });
        if (pendingRuns_.empty()) return;  // stopping with nothing left
        // Runs that queued while the last commit ran have waited already; a lone fresh run
        // waits a moment for company.
        runQueued_.wait_until(lock, pendingRuns_.front().queuedAt + COMMIT_WINDOW,
                              [this]() { return pendingRuns_.size() >= MAX_BATCH || stopping_; });
        std::vector<PendingRun> batch;
        const size_t count = std::min(pendingRuns_.size(), MAX_BATCH);
        batch.reserve(count);
        for (size_t i = 0; i < count; ++i) {
            batch.push_back(std::move(pendingRuns_.front()));
            pendingRuns_.pop_front();
        }
        committing_ = true;
        lock.unlock();
        std::vector<RunOutcome> outcomes = CommitBatch(batch);
        for (size_t i = 0; i < batch.size(); ++i) batch[i].done(std::move(outcomes[i]));
        lock.lock();
        committing_ = false;
        if (pendingRuns_.empty()) runsStored_.notify_all();
    }
}

void TrainStore::SubmitRun(const RunRecord& run, RunDone done) {
    {
        std::lock_guard<std::mutex> lock(runsMutex_);
        pendingRuns_.push_back({&run, std::move(done), std::chrono::steady_clock::now()});
    }
    runQueued_.notify_one();
}

TrainStore::RunOutcome TrainStore::RecordRun(const RunRecord& run) {
    std::mutex mutex;
    std::condition_variable stored;
    std::optional<RunOutcome> outcome;
    SubmitRun(run, [&](RunOutcome result) {
        std::lock_guard<std::mutex> lock(mutex);
        outcome = std::move(result);
        stored.notify_one();
    });
    std::unique_lock<std::mutex> lock(mutex);
    stored.wait(lock, [&]() { return outcome.has_value(); });
    return std::move(*outcome);
}

void TrainStore::WaitForRuns() {
    std::unique_lock<std::mutex> lock(runsMutex_);
    runsStored_.wait(lock, [this]() { return pendingRuns_.empty() && !committing_; });
}

Result<int64_t> TrainStore::PlayCount(int64_t userId, int gameIndex) {
    auto session = database_->Acquire(Access::Read);
    if (!session) return Fail<int64_t>(session.Error());
    auto rows = (*session)->Run("SELECT plays FROM bests WHERE user_id = ? AND game_index = ? AND block = ''",
                                {userId, int64_t{gameIndex}});
    if (!rows) return Fail<int64_t>(rows.Error());
    return rows->rows.empty() ? int64_t{0} : rows->rows[0].Int(0);
}

Result<std::vector<BestRecord>> TrainStore::Bests(int64_t userId) {
    using R = Result<std::vector<BestRecord>>;
    auto session = database_->Acquire(Access::Read);
    if (!session) return R::Failure(session.Error());
    auto rows = (*session)->Run(
        "SELECT game_index, best, plays FROM bests WHERE user_id = ? AND block = '' ORDER BY game_index", {userId});
    if (!rows) return R::Failure(rows.Error());
    std::vector<BestRecord> bests;
    for (const auto& row : rows->rows) bests.push_back({static_cast<int>(row.Int(0)), row.Double(1), row.Int(2)});
    return bests;
}

Result<std::vector<GameRank>> TrainStore::Ranks(int64_t userId) {
    using R = Result<std::vector<GameRank>>;
    auto session = database_->Acquire(Access::Read);
    if (!session) return R::Failure(session.Error());
    auto rows = (*session)->Run(
        "SELECT b.game_index, (SELECT COUNT(*) FROM bests o WHERE o.game_index = b.game_index AND o.block = '' "
        "AND o.best > b.best) FROM bests b WHERE b.user_id = ? AND b.block = '' ORDER BY b.game_index",
        {userId});
    if (!rows) return R::Failure(rows.Error());
    std::vector<GameRank> ranks;
    for (const auto& row : rows->rows) ranks.push_back({static_cast<int>(row.Int(0)), row.Int(1) + 1});
    return ranks;
}

Result<BandStats> TrainStore::GetBandStats(int gameIndex, const std::string& block, const std::string& band) {
    auto session = database_->Acquire(Access::Read);
    if (!session) return Fail<BandStats>(session.Error());
    auto rows = (*session)->Run(
        "SELECT users, total, total_sq FROM band_stats WHERE game_index = ? AND block = ? AND band = ?",
        {int64_t{gameIndex}, block, band});
    if (!rows) return Fail<BandStats>(rows.Error());
    if (rows->rows.empty()) return BandStats{};
    const SqlRow& row = rows->rows[0];
    return BandStats{row.Int(0), row.Double(1), row.Double(2)};
}

Result<std::map<std::pair<int, std::string>, BandStats>> TrainStore::WholeRunBandStats() {
    using Map = std::map<std::pair<int, std::string>, BandStats>;
    auto session = database_->Acquire(Access::Read);
    if (!session) return Result<Map>::Failure(session.Error());
    auto rows = (*session)->Run("SELECT game_index, band, users, total, total_sq FROM band_stats WHERE block = ''", {});
    if (!rows) return Result<Map>::Failure(rows.Error());
    Map stats;
    for (const auto& row : rows->rows) {
        stats[{static_cast<int>(row.Int(0)), row.Text(1)}] = BandStats{row.Int(2), row.Double(3), row.Double(4)};
    }
    return stats;
}

Status TrainStore::AddReport(const Report& report, int64_t quotaBytes) {
    auto session = database_->Acquire(Access::Write);
    if (!session) return Status::Failure(session.Error());
    SqlValue user = report.userId ? SqlValue(*report.userId) : SqlValue(nullptr);
    Status added = Status::From((*session)->Run(
        "INSERT INTO reports (user_id, kind, type, message, detail, created_at) VALUES (?, ?, ?, ?, ?, ?)",
        {user, report.kind, report.type, report.message, report.detail, report.createdAt}));
    if (!added || quotaBytes <= 0) return added;
    // The running total spares a sum over the table for every report; it starts from the
    // table and is read afresh whenever it passes the quota (other processes add reports too).
    const int64_t size = static_cast<int64_t>(report.message.size() + report.detail.size());
    if (reportBytes_.load() >= 0 && reportBytes_.fetch_add(size) + size <= quotaBytes) return added;
    auto total = (*session)->Run("SELECT COALESCE(SUM(LENGTH(message) + LENGTH(detail)), 0) FROM reports", {});
    if (!total || total->rows.empty()) return Status::From(total);
    int64_t bytes = total->rows[0].Int(0);
    while (bytes > quotaBytes) {
        auto oldest = (*session)->Run(
            "SELECT id, LENGTH(message) + LENGTH(detail) FROM reports ORDER BY id LIMIT 256", {});
        if (!oldest) return Status::From(oldest);
        if (oldest->rows.empty()) break;
        int64_t lastId = 0;
        for (const auto& row : oldest->rows) {
            if (bytes <= quotaBytes) break;
            lastId = row.Int(0);
            bytes -= row.Int(1);
        }
        if (Status dropped = Status::From((*session)->Run("DELETE FROM reports WHERE id <= ?", {lastId})); !dropped) {
            return dropped;
        }
    }
    reportBytes_.store(std::max<int64_t>(bytes, 0));
    return added;
}

Result<std::vector<Report>> TrainStore::RecentReports(const std::string& kind, int limit) {
    using R = Result<std::vector<Report>>;
    auto session = database_->Acquire(Access::Read);
    if (!session) return R::Failure(session.Error());
    auto rows = (*session)->Run(
        "SELECT user_id, kind, type, message, detail, created_at FROM reports WHERE kind = ? ORDER BY id DESC LIMIT ?",
        {kind, int64_t{limit}});
    if (!rows) return R::Failure(rows.Error());
    std::vector<Report> reports;
    for (const auto& row : rows->rows) {
        Report report;
        if (!row.IsNull(0)) report.userId = row.Int(0);
        report.kind = row.Text(1);
        report.type = row.Int(2);
        report.message = row.Text(3);
        report.detail = row.Text(4);
        report.createdAt = row.Int(5);
        reports.push_back(std::move(report));
    }
    return reports;
}

}  // namespace train
