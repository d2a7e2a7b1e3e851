#pragma once

#include "ConnectionPool.h"
#include "SqlDatabase.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct sqlite3;

namespace train {

class SqliteConnection;

/// SQLite in WAL mode: one write connection behind a mutex (writers queue in process instead
/// of sleeping in SQLite's busy handler) and a pool of read connections, each with its
/// prepared statements cached. Thread-safe.
///
/// Commits are on the disk before they are acknowledged, but the log is synced by sync threads
/// of its own instead of inside COMMIT: a Write session's Commit waits for a sync that began
/// after it (the write lock still held, as a synchronous commit would), a WriteDeferredSync
/// session's returns at once and WhenDurable calls back after the sync, so the next writer
/// commits while the log syncs. Committers arriving during a sync share the next one.
class SqliteDatabase final : public SqlDatabase {
public:
    /// `checkpointPages`: log pages after which a checkpoint runs (CHECKPOINT_PAGES normally).
    static Result<std::unique_ptr<SqliteDatabase>> Open(const std::string& path, int readers,
                                                        int checkpointPages = CHECKPOINT_PAGES);
    ~SqliteDatabase() override;

    Dialect GetDialect() const override { return Dialect::Sqlite; }
    Result<std::unique_ptr<SqlSession>> Acquire(Access access) override;
    void WhenDurable(std::function<void(Status)> done) override;
    /// Counted by the write connection's update hook: every write goes through it, and one
    /// process has the database.
    void WatchTables(std::vector<std::string> tables) override;
    std::optional<uint64_t> WatchedChanges() const override;
    /// Commits of the writer so far, and how many of them are known to be on the disk.
    uint64_t Commits() const { return committed_.load(); }
    uint64_t DurableCommits();

    /// WAL pages after which a finished write wakes the checkpoint thread (PASSIVE, so writers
    /// never wait).
    static constexpr int CHECKPOINT_PAGES = 16000;
    /// Pages behind the newest commit that a checkpoint copies with writers held off.
    static constexpr int CATCH_UP_PAGES = 256;
    /// Threads syncing the log. With one, the commits made while a sync runs share the next;
    /// a second (overlapping syncs) measured no faster on a virtual disk.
    static constexpr int SYNC_THREADS = 1;

private:
    SqliteDatabase() = default;
    /// Called by a session when it ends (for the writer: after the write lock is free).
    void Release(SqliteConnection* connection, bool writer);
    Result<std::unique_ptr<SqliteConnection>> NewConnection();

    std::string path_;
    int checkpointPages_ = CHECKPOINT_PAGES;
    std::unique_ptr<SqliteConnection> writer_;
    std::mutex writerMutex_;
    // Closed while a checkpoint catches up with writers held off (see CheckpointLoop).
    std::mutex writerGateMutex_;
    std::condition_variable writerGateOpen_;
    bool catchingUp_ = false;
    void CheckpointLoop();
    /// One PASSIVE checkpoint; returns the log pages it left uncopied (0 after a failure).
    int CheckpointPass();
    /// Flushes the written pages of the log and of the database file to the disk.
    void SyncFiles();

    // Checkpoints (and their fsyncs) run on their own thread and connection, outside the write
    // lock and off every request's path: a commit that crosses the limit only wakes the thread.
    std::unique_ptr<SqliteConnection> checkpointer_;
    std::mutex checkpointMutex_;
    std::condition_variable checkpointWanted_;
    bool checkpointPending_ = false;
    bool stopping_ = false;
    std::thread checkpointThread_;
    std::atomic<int> walPages_{0};
    std::unique_ptr<ConnectionPool<SqliteConnection>> readers_;

    std::vector<std::string> watchedTables_;
    std::atomic<uint64_t> watchedChanges_{0};
    bool watchedChangedInSession_ = false; ///< under the write lock

    // The log's syncs. A commit numbers itself (committed_, under the write lock); a sync takes
    // the number of the newest commit before it starts and, when it ends, every commit up to
    // that number is on the disk.
    struct SyncWaiter {
        uint64_t commit;
        std::function<void(Status)> done;
    };
    void StartSyncThreads();
    /// Opens the log for syncing once it exists (syncMutex_ held); false when it cannot.
    bool OpenLog();
    std::string logPath_;
    /// Numbers the writer's last commit (under the write lock); for changes that committed on
    /// their own (`committed` false), only when rows changed since the last number, else 0.
    uint64_t NumberCommit(bool committed);
    int64_t numberedChanges_ = 0;
    void SyncLoop();
    /// Waits until commit `number` is on the disk.
    Status SyncThrough(uint64_t number);
    void WaitForSync(uint64_t number, std::function<void(Status)> done);
    int logFd_ = -1;
    std::atomic<uint64_t> committed_{0};
    std::mutex syncMutex_;
    std::condition_variable syncWanted_;
    uint64_t synced_ = 0;    ///< commits known to be on the disk
    uint64_t syncingTo_ = 0; ///< the newest commit a sync under way covers
    std::vector<SyncWaiter> syncWaiters_;
    bool syncStopping_ = false;
    std::vector<std::thread> syncThreads_;
};

} // namespace train
