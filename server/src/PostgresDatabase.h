#pragma once

#include "ConnectionPool.h"
#include "SqlDatabase.h"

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

private:
    PostgresDatabase();
    void Release(PostgresConnection* connection);
    Result<std::unique_ptr<PostgresConnection>> NewConnection();

    std::string url_;
    std::unique_ptr<ConnectionPool<PostgresConnection>> connections_;
};

} // namespace train
