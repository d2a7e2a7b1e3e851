#pragma once

#include "Result.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace train {

/// One bound parameter or result cell. Parameters are always bound, never spliced into SQL.
using SqlValue = std::variant<std::nullptr_t, int64_t, double, std::string>;

/// One result row. Readers convert between the cell kinds (PostgreSQL cells arrive as text),
/// and a NULL or unparsable cell reads as the neutral value.
struct SqlRow {
    std::vector<SqlValue> cells;

    bool IsNull(size_t column) const;
    int64_t Int(size_t column) const;
    double Double(size_t column) const;
    std::string Text(size_t column) const;
};

struct SqlRows {
    std::vector<SqlRow> rows;
    int64_t changes = 0; ///< rows inserted, updated or deleted by the statement
};

/// One statement with its parameters, for SqlSession::RunTogether.
struct SqlStatement {
    std::string sql;
    std::vector<SqlValue> params;
};

/// A connection held for a run of statements; give it back by destroying it. Statements use
/// `?` placeholders in both dialects. Not thread-safe: one thread uses a session at a time.
class SqlSession {
public:
    virtual ~SqlSession() = default;
    virtual Result<SqlRows> Run(std::string_view sql, std::initializer_list<SqlValue> params) = 0;
    virtual Result<SqlRows> Run(std::string_view sql, const std::vector<SqlValue>& params) = 0;
    /// Starts a transaction; a write session takes the write lock now (SQLite: BEGIN IMMEDIATE).
    virtual Status Begin() = 0;
    virtual Status Commit() = 0;
    virtual void Rollback() = 0;
    /// Runs the statements in order, then commits the open transaction when `thenCommit`; the
    /// rows of each statement. The first failure ends it (the transaction is then to be rolled
    /// back). PostgreSQL sends them all at once: one round trip instead of one each.
    virtual Result<std::vector<SqlRows>> RunTogether(const std::vector<SqlStatement>& statements, bool thenCommit);

    /// Runs a statement whose rows are not read.
    Status Execute(std::string_view sql, std::initializer_list<SqlValue> params) {
        return Status::From(Run(sql, params));
    }
};

/// Rolls a begun transaction back unless it was committed.
class SqlTransaction {
public:
    explicit SqlTransaction(SqlSession& session) : session_(session) {}
    ~SqlTransaction() {
        if (open_) session_.Rollback();
    }
    SqlTransaction(const SqlTransaction&) = delete;
    SqlTransaction& operator=(const SqlTransaction&) = delete;

    Status Begin() {
        Status s = session_.Begin();
        open_ = s.IsOk();
        return s;
    }
    Status Commit() {
        open_ = false;
        return session_.Commit();
    }
    /// The transaction was committed with the session's last statements (RunTogether).
    void MarkCommitted() { open_ = false; }

private:
    SqlSession& session_;
    bool open_ = false;
};

/// A database reached through pooled sessions: SQLite (one writer, pooled readers, WAL) or
/// PostgreSQL. Thread-safe.
class SqlDatabase {
public:
    enum class Dialect { Sqlite, Postgres };
    /// WriteDeferredSync: a write session whose commit may return before it is on the disk;
    /// what it committed is acknowledged from WhenDurable.
    enum class Access { Read, Write, WriteDeferredSync };

    virtual ~SqlDatabase() = default;
    virtual Dialect GetDialect() const = 0;
    /// Waits for a free connection of the kind asked for.
    virtual Result<std::unique_ptr<SqlSession>> Acquire(Access access) = 0;

    /// Runs one statement on a session of its own and makes the answer from its rows with
    /// `read` (which returns a T or a Result<T>); a session that cannot be had or a statement
    /// that fails gives the failure.
    template <class T, class Read>
    Result<T> Query(Access access, std::string_view sql, std::initializer_list<SqlValue> params, Read read) {
        auto session = Acquire(access);
        if (!session) return Result<T>::Failure(session.Error());
        auto rows = (*session)->Run(sql, params);
        if (!rows) return Result<T>::Failure(rows.Error());
        return Result<T>(read(*rows));
    }
    /// Calls `done` once every transaction committed before this call is on the disk (with the
    /// failure of making it so), on this thread or another. By default at once: commits are
    /// durable when they return.
    virtual void WhenDurable(std::function<void(Status)> done) { done({}); }
    /// Has the database count the changes to the rows of `tables` (WatchedChanges); called
    /// before the database is shared between threads.
    virtual void WatchTables(std::vector<std::string> tables) { (void)tables; }
    /// A count that has moved on once a row of the watched tables changed since it was read: at
    /// the change and again when its session ends. Nothing where changes made elsewhere (another
    /// server process) cannot be seen, as on PostgreSQL.
    virtual std::optional<uint64_t> WatchedChanges() const { return std::nullopt; }

    /// Runs one write statement on a session of its own.
    Status Execute(std::string_view sql, std::initializer_list<SqlValue> params);
    /// Runs `steps` in one transaction of a write session: committed when they succeed, rolled
    /// back when they fail.
    template <class Steps> Status InTransaction(Steps steps) { return InTransaction(Access::Write, std::move(steps)); }
    /// The same on a session of the given write access.
    template <class Steps> Status InTransaction(Access access, Steps steps) {
        auto session = Acquire(access);
        if (!session) return Status::Failure(session.Error());
        SqlTransaction transaction(**session);
        if (Status s = transaction.Begin(); !s) return s;
        if (Status s = steps(**session); !s) return s;
        return transaction.Commit();
    }

    /// Opens "postgresql://..." / "postgres://..." with libpq, anything else as an SQLite file
    /// path (created when missing).
    static Result<std::unique_ptr<SqlDatabase>> Open(const std::string& target, int poolSize);
};

/// A statement's failure as a result, logged: failures are unexpected (conflicts are handled in
/// SQL). Trailing line breaks of the database's sentence are cut.
Result<SqlRows> FailedStatement(std::string error);

/// How the failure of a transaction that another one's locks broke (PostgreSQL: a serialization
/// failure or a deadlock) begins: running the whole transaction again may succeed.
constexpr std::string_view TRANSACTION_CONFLICT = "transaction conflict: ";
/// Whether `error` is such a failure.
bool IsTransactionConflict(std::string_view error);

} // namespace train
