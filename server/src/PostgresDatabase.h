#pragma once

#include "SqlDatabase.h"

#include <condition_variable>
#include <mutex>

namespace train {

class PostgresConnection;

/// PostgreSQL through libpq: a pool of connections, each with its prepared statements. The
/// `?` placeholders of the shared queries become `$1..$n`. A broken connection is reset when it
/// is next handed out. Thread-safe.
class PostgresDatabase final : public SqlDatabase {
public:
    static Result<std::unique_ptr<PostgresDatabase>> Open(const std::string& url, int poolSize);
    ~PostgresDatabase() override;

    Dialect GetDialect() const override { return Dialect::Postgres; }
    Result<std::unique_ptr<SqlSession>> Acquire(Access access) override;

    void Release(PostgresConnection* connection);

private:
    PostgresDatabase();
    Result<PostgresConnection*> NewConnection();

    std::string url_;
    int maxConnections_ = 4;
    std::mutex mutex_;
    std::condition_variable freed_;
    std::vector<std::unique_ptr<PostgresConnection>> connections_;
    std::vector<PostgresConnection*> free_;
};

}  // namespace train
