#pragma once

#include "Result.h"
#include "RunWriter.h"
#include "SignInCache.h"
#include "SqlDatabase.h"
#include "StoreRecords.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace train {

/// Every query of the server, written once with bound parameters over SQLite or PostgreSQL:
/// the schema (StoreSchema), accounts and sign-ins (StoreAccounts), runs (RunWriter), bests,
/// ranks and band figures (StoreBests) and reports (StoreReports). Thread-safe; each call takes
/// a pooled session. Failures come back as errors with the
/// database's sentence, and a failed write changes nothing (one transaction per call).
class TrainStore {
public:
    using RunOutcome = RunWriter::RunOutcome;
    using RunDone = RunWriter::RunDone;

    explicit TrainStore(std::unique_ptr<SqlDatabase> database);
    /// Stores the runs still queued, then closes.
    ~TrainStore();
    TrainStore(const TrainStore&) = delete;
    TrainStore& operator=(const TrainStore&) = delete;

    /// Opens `target` (see SqlDatabase::Open) and creates the schema when missing.
    static Result<std::unique_ptr<TrainStore>> Open(const std::string& target, int poolSize);
    Status CreateSchema();

    /// The new user's id, or nothing when the account is taken.
    Result<std::optional<int64_t>> CreateUser(const std::string& account, const std::string& passwordHash,
                                              const UserProfile& profile, int64_t now);
    Result<std::optional<AccountRecord>> FindAccount(const std::string& account);

    Result<int64_t> CreateLogin(int64_t userId, const std::string& accessDigest, const std::string& refreshDigest,
                                int64_t now, int64_t expiresAt);
    /// The sign-in whose access token has `accessDigest` and has not expired at `now`.
    Result<std::optional<SignedIn>> FindLogin(const std::string& accessDigest, int64_t now);
    Status ExtendLogin(int64_t loginId, int64_t expiresAt);
    Status DeleteLogin(int64_t loginId);
    Result<bool> LoginHasRefresh(int64_t loginId, const std::string& refreshDigest);
    /// Logins of the user other than `keepLoginId` (0 keeps none), deleted by SetPassword.
    Result<std::vector<int64_t>> OtherLogins(int64_t userId, int64_t keepLoginId);
    /// New password hash; every login but `keepLoginId` is ended.
    Status SetPassword(int64_t userId, const std::string& passwordHash, int64_t keepLoginId);

    Status RecordDevice(int64_t userId, const std::string& deviceId, int os, const std::string& osVersion,
                        const std::string& appVersion, int64_t now);
    Result<bool> HasDevice(int64_t userId, const std::string& deviceId);

    /// New birth year and education; the user's bests move to `band`.
    Status UpdateProfile(int64_t userId, int birthYear, int education, const std::string& band, int64_t now);
    /// Removes the user and everything stored for them.
    Status DeleteUser(int64_t userId);

    /// Stores the run and updates the best, play count and band aggregate of each part.
    /// A run whose idempotency key the user has stored already is not stored again: its
    /// outcome is the stored run's (or the failure KEY_REUSED when that run was of another
    /// game). Waits for the run writer (see SubmitRun).
    RunOutcome RecordRun(const RunRecord& run);
    /// Queues the run for the run writer, a thread of the store's own that commits the runs
    /// queued together in one transaction (one savepoint each, so a failing run fails alone),
    /// and calls `done` on that thread with the outcome. Never calls `done` before returning.
    /// The runs of one user are committed in the order they were submitted.
    /// `run` must live until `done` is called.
    void SubmitRun(const RunRecord& run, RunDone done);
    /// Returns once every run submitted so far has been stored and its `done` has returned.
    void WaitForRuns();
    Result<int64_t> PlayCount(int64_t userId, int gameIndex);
    Result<std::vector<BestRecord>> Bests(int64_t userId);
    /// The user's runs newest first (StoreHistory): of one game or all (`gameIndex` < 0), with
    /// ids below `beforeId` when it is > 0, at most `limit`.
    Result<std::vector<StoredRun>> RunPage(int64_t userId, int gameIndex, int64_t beforeId, int limit);
    /// Every run of the user stored at or after `since` (unix seconds), oldest first.
    Result<std::vector<RunPoint>> RunPointsSince(int64_t userId, int64_t since);
    Result<std::vector<GameRank>> Ranks(int64_t userId);
    Result<BandStats> GetBandStats(int gameIndex, const std::string& block, const std::string& band);
    /// Every whole-run aggregate, keyed by (game index, band).
    Result<std::map<std::pair<int, std::string>, BandStats>> WholeRunBandStats();

    /// Stores a report; with a quota > 0, then drops the oldest reports until the texts of
    /// those left take at most `quotaBytes`.
    Status AddReport(const Report& report, int64_t quotaBytes = 0);
    /// Newest first.
    Result<std::vector<Report>> RecentReports(const std::string& kind, int limit);

    SqlDatabase::Dialect GetDialect() const { return database_->GetDialect(); }
    /// Whether the database answers a statement now.
    Status Ping();

    /// The failure of a run whose idempotency key names a stored run of another game.
    static constexpr std::string_view KEY_REUSED = RunWriter::KEY_REUSED;
    /// Run writers of a store on PostgreSQL, each with the runs of its share of the users (so one
    /// user's runs still commit in the order they came): their batches overlap, taking turns
    /// only on the rows they share (SQLite has one writer). One: a batch then holds all that
    /// came while the last one was stored, and the database works for a run about half of what
    /// it did with four writers (fewer statements and commits a run, no waits between the
    /// writers of one process on a band's row); processes still write side by side.
    static constexpr int POSTGRES_RUN_WRITERS = 1;

private:
    std::unique_ptr<SqlDatabase> database_;
    /// FindLogin's answers while the accounts' tables are unchanged (where the database counts
    /// their changes).
    SignInCache signIns_;
    std::atomic<int64_t> reportBytes_{-1}; ///< the reports' texts as last counted (-1: not yet)
    std::vector<std::unique_ptr<RunWriter>> runWriters_;
    /// The writer of the user's runs.
    RunWriter& WriterFor(int64_t userId);
};

} // namespace train
