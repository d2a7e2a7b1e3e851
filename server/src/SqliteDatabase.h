#pragma once

#include "ConnectionPool.h"
#include "SqlDatabase.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

struct sqlite3;

namespace train {

class SqliteConnection;

/// SQLite in WAL mode: one write connection behind a mutex (writers queue in process instead
/// of sleeping in SQLite's busy handler) and a pool of read connections, each with its
/// prepared statements cached. Thread-safe.
class SqliteDatabase final : public SqlDatabase {
public:
    /// `checkpointPages`: log pages after which a checkpoint runs (CHECKPOINT_PAGES normally).
    static Result<std::unique_ptr<SqliteDatabase>> Open(const std::string& path, int readers,
                                                        int checkpointPages = CHECKPOINT_PAGES);
    ~SqliteDatabase() override;

    Dialect GetDialect() const override { return Dialect::Sqlite; }
    Result<std::unique_ptr<SqlSession>> Acquire(Access access) override;

    /// WAL pages after which a finished write wakes the checkpoint thread (PASSIVE, so writers
    /// never wait).
    static constexpr int CHECKPOINT_PAGES = 16000;
    /// Pages behind the newest commit that a checkpoint copies with writers held off.
    static constexpr int CATCH_UP_PAGES = 256;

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
};

} // namespace train
