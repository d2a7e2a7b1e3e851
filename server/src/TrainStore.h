#pragma once

#include "Result.h"
#include "SqlDatabase.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace train {

struct UserProfile {
    int sex = 0;
    int birthYear = 0;
    int education = 0;
};

struct AccountRecord {
    int64_t userId = 0;
    std::string account;
    std::string passwordHash;
};

/// A valid sign-in found by its access-token digest.
struct SignedIn {
    int64_t userId = 0;
    int64_t loginId = 0;
    std::string account;
    UserProfile profile;
    int analyze = 0;             ///< per-user analysis switch sent by "enter" (0 = follow system)
    int64_t infoConfirmedAt = 0; ///< unix seconds when the profile was last given or confirmed
};

/// Aggregate of the users' best scores in one game, block and age band.
struct BandStats {
    int64_t users = 0;
    double total = 0;
    double totalSquares = 0;
};

/// One scored part of a run: the whole run (block "") or one named block of it.
struct ScoredPart {
    std::string block;
    double score = 0;
};

/// What storing a run changed for one scored part.
struct PartOutcome {
    std::string block;
    double score = 0;       ///< the part's score as stored
    double best = 0;        ///< the user's best in this part, this run included
    int64_t plays = 0;      ///< runs of this part by the user, this run included
    BandStats band;         ///< the band's aggregate after this run
};

struct RunRecord {
    int64_t userId = 0;
    int gameIndex = 0;
    int mode = 0;
    int gameTime = 0;
    double seconds = 0;
    std::string uploadJson;       ///< the upload as received (mode, game, history...)
    /// The client's Idempotency-Key ("" when none): a second run of the user with the same key
    /// is not stored, and its outcome is the first one's.
    std::string idempotencyKey;
    std::string band;             ///< the user's age band now
    std::vector<ScoredPart> parts;
    int64_t now = 0;
};

struct BestRecord {
    int gameIndex = 0;
    double best = 0;
    int64_t plays = 0;
};

struct GameRank {
    int gameIndex = 0;
    int64_t rank = 0;  ///< 1 + users with a strictly higher best
};

struct Report {
    std::optional<int64_t> userId;
    std::string kind;  ///< "crash" or "log"
    int64_t type = 0;
    std::string message;
    std::string detail; ///< stack trace or remark
    int64_t createdAt = 0;
};

/// Every query of the server, written once with bound parameters over SQLite or PostgreSQL.
/// Thread-safe; each call takes a pooled session. Failures come back as errors with the
/// database's sentence, and a failed write changes nothing (one transaction per call).
class TrainStore {
public:
    using RunOutcome = Result<std::vector<PartOutcome>>;
    using RunDone = std::function<void(RunOutcome)>;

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

    Result<int64_t> CreateLogin(int64_t userId, const std::string& accessDigest,
                                const std::string& refreshDigest, int64_t now, int64_t expiresAt);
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
    /// `run` must live until `done` is called.
    void SubmitRun(const RunRecord& run, RunDone done);
    /// Returns once every run submitted so far has been stored and its `done` has returned.
    void WaitForRuns();
    Result<int64_t> PlayCount(int64_t userId, int gameIndex);
    Result<std::vector<BestRecord>> Bests(int64_t userId);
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

    /// The failure of a run whose idempotency key names a stored run of another game.
    static constexpr std::string_view KEY_REUSED = "idempotency key already used for another game";

    /// Most runs committed in one transaction.
    static constexpr size_t MAX_BATCH = 256;
    /// How long the writer lets a lone run wait for others to share its commit: a commit's
    /// cost is mostly the same for one run or many.
    static constexpr std::chrono::microseconds COMMIT_WINDOW{1000};

private:
    struct PendingRun {
        const RunRecord* run;
        RunDone done;
        std::chrono::steady_clock::time_point queuedAt;
    };
    Result<PartOutcome> RecordPart(SqlSession& session, const RunRecord& run, const ScoredPart& part);
    RunOutcome RecordRunSteps(SqlSession& session, const RunRecord& run);
    /// The outcome stored with the user's run of this key (see RecordRun).
    RunOutcome StoredOutcome(SqlSession& session, const RunRecord& run);
    Status AddRunKeyColumns(SqlSession& session);
    std::vector<RunOutcome> CommitBatch(const std::vector<PendingRun>& batch);
    void WriteRuns();
    Status MoveBests(SqlSession& session, int64_t userId, const std::string& band);

    std::unique_ptr<SqlDatabase> database_;
    std::atomic<int64_t> reportBytes_{-1};  ///< the reports' texts as last counted (-1: not yet)
    std::mutex runsMutex_;
    std::condition_variable runQueued_;
    std::condition_variable runsStored_;
    std::deque<PendingRun> pendingRuns_;
    bool committing_ = false;  ///< a batch taken from the queue is being stored
    bool stopping_ = false;
    std::thread runWriter_;
};

}  // namespace train
