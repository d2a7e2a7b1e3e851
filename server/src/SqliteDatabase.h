#pragma once

#include "SqlDatabase.h"

#include <condition_variable>
#include <mutex>

struct sqlite3;

namespace train {

class SqliteConnection;

/// SQLite in WAL mode: one write connection behind a mutex (writers queue in process instead
/// of sleeping in SQLite's busy handler) and a pool of read connections, each with its
/// prepared statements cached. Thread-safe.
class SqliteDatabase final : public SqlDatabase {
public:
    static Result<std::unique_ptr<SqliteDatabase>> Open(const std::string& path, int readers);
    ~SqliteDatabase() override;

    Dialect GetDialect() const override { return Dialect::Sqlite; }
    Result<std::unique_ptr<SqlSession>> Acquire(Access access) override;

    /// Called by a session when it is destroyed.
    void Release(SqliteConnection* connection, bool writer);

private:
    SqliteDatabase() = default;
    Result<SqliteConnection*> NewConnection();

    std::string path_;
    int maxReaders_ = 4;
    std::unique_ptr<SqliteConnection> writer_;
    std::mutex writerMutex_;
    std::mutex readersMutex_;
    std::condition_variable readerFreed_;
    std::vector<std::unique_ptr<SqliteConnection>> readers_;
    std::vector<SqliteConnection*> freeReaders_;
};

}  // namespace train
