#include "PostgresDatabase.h"

#include "ServerLog.h"

#include <libpq-fe.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <unordered_map>

namespace train {

namespace {

/// "a = ? AND b = ?" -> "a = $1 AND b = $2". The shared queries hold no '?' inside literals.
std::string NumberPlaceholders(std::string_view sql) {
    std::string out;
    out.reserve(sql.size() + 8);
    int n = 0;
    for (char c : sql) {
        if (c == '?') out += "$" + std::to_string(++n);
        else out += c;
    }
    return out;
}

std::string ConnectionError(PGconn* conn) {
    std::string error = conn ? PQerrorMessage(conn) : "out of memory";
    while (!error.empty() && (error.back() == '\n' || error.back() == ' ')) error.pop_back();
    return error;
}

/// A statement's parameters as the texts libpq sends (NULL: no text).
struct BoundTexts {
    std::vector<std::string> texts;
    std::vector<const char*> values;

    BoundTexts(const SqlValue* params, size_t count) : texts(count), values(count, nullptr) {
        for (size_t i = 0; i < count; ++i) {
            const SqlValue& value = params[i];
            if (auto* n = std::get_if<int64_t>(&value)) texts[i] = std::to_string(*n);
            else if (auto* d = std::get_if<double>(&value)) {
                char buffer[40];
                std::snprintf(buffer, sizeof buffer, "%.17g", *d);
                texts[i] = buffer;
            } else if (auto* s = std::get_if<std::string>(&value)) texts[i] = *s;
            else continue;
            values[i] = texts[i].c_str();
        }
    }
};

/// Whether the statement failed because another transaction's locks broke this one
/// (serialization failure, deadlock): the whole transaction may be run again.
bool IsConflict(const PGresult* res) {
    const char* state = PQresultErrorField(res, PG_DIAG_SQLSTATE);
    return state && (std::strcmp(state, "40001") == 0 || std::strcmp(state, "40P01") == 0);
}

/// The failure of a statement (and clears `res`): a conflict is marked TRANSACTION_CONFLICT and
/// only warned about, since its caller runs the transaction again; anything else is logged.
template <class T> Result<T> StatementFailure(PGresult* res, const std::string& what) {
    std::string error = what + PQresultErrorMessage(res);
    const bool conflict = IsConflict(res);
    PQclear(res);
    if (!conflict) return Result<T>::Failure(FailedStatement(std::move(error)).Error());
    while (!error.empty() && (error.back() == '\n' || error.back() == ' ')) error.pop_back();
    ServerLog::Warning(error);
    return Result<T>::Failure(std::string(TRANSACTION_CONFLICT) + error);
}

SqlRows ReadRows(PGresult* res) {
    SqlRows result;
    int rows = PQntuples(res);
    int columns = PQnfields(res);
    result.rows.reserve(rows);
    for (int r = 0; r < rows; ++r) {
        SqlRow row;
        row.cells.reserve(columns);
        for (int c = 0; c < columns; ++c) {
            if (PQgetisnull(res, r, c)) row.cells.emplace_back(nullptr);
            else row.cells.emplace_back(std::string(PQgetvalue(res, r, c), PQgetlength(res, r, c)));
        }
        result.rows.push_back(std::move(row));
    }
    const char* affected = PQcmdTuples(res);
    result.changes = affected && *affected ? std::strtoll(affected, nullptr, 10) : 0;
    return result;
}

bool Succeeded(const PGresult* res) {
    ExecStatusType status = PQresultStatus(res);
    return status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK;
}

/// Settings of every session, made again after a reset. The stored uploads (several KB of JSON a
/// run) are compressed with lz4 where the server has it (PostgreSQL 14 and later, built with
/// it): a fraction of the default's processor time for a little more space. Values stored before
/// keep their compression and read as ever; a server without lz4 keeps its default.
void SetUpSession(PGconn* conn) { PQclear(PQexec(conn, "SET default_toast_compression = 'lz4'")); }

} // namespace

class PostgresConnection {
public:
    explicit PostgresConnection(PGconn* conn) : conn_(conn) {}
    ~PostgresConnection() { PQfinish(conn_); }

    bool EnsureAlive() {
        if (PQstatus(conn_) == CONNECTION_OK) return true;
        PQreset(conn_);
        statements_.clear(); // prepared statements die with the old session
        if (PQstatus(conn_) != CONNECTION_OK) return false;
        SetUpSession(conn_);
        return true;
    }

    Result<SqlRows> Run(std::string_view sql, const SqlValue* params, size_t count) {
        auto name = Prepared(sql);
        if (!name) return Result<SqlRows>::Failure(name.Error());
        BoundTexts bound(params, count);
        PGresult* res =
            PQexecPrepared(conn_, name->c_str(), static_cast<int>(count), bound.values.data(), nullptr, nullptr, 0);
        if (!Succeeded(res)) return StatementFailure<SqlRows>(res, "PostgreSQL: ");
        SqlRows result = ReadRows(res);
        PQclear(res);
        return result;
    }

    /// The statements (and a COMMIT when `thenCommit`) sent in one pipeline: one round trip.
    Result<std::vector<SqlRows>> RunPipelined(const std::vector<SqlStatement>& statements, bool thenCommit) {
        using R = Result<std::vector<SqlRows>>;
        std::vector<std::string> names;
        names.reserve(statements.size() + 1);
        for (const auto& statement : statements) {
            auto name = Prepared(statement.sql);
            if (!name) return R::Failure(name.Error());
            names.push_back(std::move(*name));
        }
        if (thenCommit) {
            auto name = Prepared("COMMIT");
            if (!name) return R::Failure(name.Error());
            names.push_back(std::move(*name));
        }
        if (PQenterPipelineMode(conn_) != 1) return R::Failure("PostgreSQL pipeline: " + ConnectionError(conn_));
        bool sent = true;
        for (size_t i = 0; i < names.size() && sent; ++i) {
            const std::vector<SqlValue> none;
            const auto& params = i < statements.size() ? statements[i].params : none;
            BoundTexts bound(params.data(), params.size());
            sent = PQsendQueryPrepared(conn_, names[i].c_str(), static_cast<int>(params.size()), bound.values.data(),
                                       nullptr, nullptr, 0) == 1;
        }
        sent = PQpipelineSync(conn_) == 1 && sent;
        // Every statement's results come back, then the sync's; the first failure is the answer.
        std::vector<SqlRows> results;
        std::optional<R> failure;
        if (!sent) failure = R::Failure("PostgreSQL pipeline: " + ConnectionError(conn_));
        for (int ends = 0; sent;) {
            PGresult* res = PQgetResult(conn_);
            if (!res) {
                // The end of one statement's results; two in a row or a broken connection: no more.
                if (++ends > 1 || PQstatus(conn_) != CONNECTION_OK) break;
                continue;
            }
            ends = 0;
            const ExecStatusType status = PQresultStatus(res);
            if (status == PGRES_PIPELINE_SYNC) {
                PQclear(res);
                break;
            }
            if (status == PGRES_FATAL_ERROR && PQstatus(conn_) != CONNECTION_OK) {
                failure = StatementFailure<std::vector<SqlRows>>(res, "PostgreSQL: ");
                break; // no sync will come over a broken connection
            }
            if (failure) PQclear(res);
            else if (status == PGRES_PIPELINE_ABORTED) {
                PQclear(res);
                failure = R::Failure("PostgreSQL pipeline aborted");
            } else if (!Succeeded(res)) failure = StatementFailure<std::vector<SqlRows>>(res, "PostgreSQL: ");
            else {
                if (results.size() < statements.size()) results.push_back(ReadRows(res));
                PQclear(res);
            }
        }
        if (PQexitPipelineMode(conn_) != 1) {
            // Results still pending: the connection cannot be trusted for the next statement.
            PQreset(conn_);
            statements_.clear();
            if (PQstatus(conn_) == CONNECTION_OK) SetUpSession(conn_);
            if (!failure) failure = R::Failure("PostgreSQL pipeline: " + ConnectionError(conn_));
        }
        if (failure) return std::move(*failure);
        return results;
    }

    Status Exec(const char* sql) {
        PGresult* res = PQexec(conn_, sql);
        if (PQresultStatus(res) == PGRES_COMMAND_OK) {
            PQclear(res);
            return {};
        }
        return Status::From(StatementFailure<SqlRows>(res, "PostgreSQL: "));
    }

private:
    /// The name of the statement prepared for `sql` on this connection (prepared now if new).
    Result<std::string> Prepared(std::string_view sql) {
        std::string key(sql);
        auto it = statements_.find(key);
        if (it != statements_.end()) return it->second;
        std::string name = "q" + std::to_string(statements_.size() + 1);
        PGresult* prepared = PQprepare(conn_, name.c_str(), NumberPlaceholders(sql).c_str(), 0, nullptr);
        if (PQresultStatus(prepared) != PGRES_COMMAND_OK) {
            return StatementFailure<std::string>(prepared, "PostgreSQL prepare: ");
        }
        PQclear(prepared);
        statements_.emplace(std::move(key), name);
        return name;
    }

    PGconn* conn_;
    std::unordered_map<std::string, std::string> statements_;
};

PostgresDatabase::PostgresDatabase() = default;
PostgresDatabase::~PostgresDatabase() = default;

Result<std::unique_ptr<PostgresConnection>> PostgresDatabase::NewConnection() {
    PGconn* conn = PQconnectdb(url_.c_str());
    if (!conn || PQstatus(conn) != CONNECTION_OK) {
        std::string error = "cannot connect to PostgreSQL: " + ConnectionError(conn);
        PQfinish(conn);
        return Result<std::unique_ptr<PostgresConnection>>::Failure(error);
    }
    // Our own notices (e.g. "relation already exists, skipping") are not errors.
    PQsetNoticeProcessor(
        conn, [](void*, const char*) {}, nullptr);
    SetUpSession(conn);
    return std::make_unique<PostgresConnection>(conn);
}

Result<std::unique_ptr<PostgresDatabase>> PostgresDatabase::Open(const std::string& url, int poolSize) {
    using Opened = Result<std::unique_ptr<PostgresDatabase>>;
    std::unique_ptr<PostgresDatabase> db(new PostgresDatabase());
    db->url_ = url;
    db->connections_ = std::make_unique<ConnectionPool<PostgresConnection>>(
        poolSize, [raw = db.get()]() { return raw->NewConnection(); });
    // The first connection tells whether the database can be reached at all.
    auto first = db->connections_->Take();
    if (!first) return Opened::Failure(first.Error());
    db->connections_->Give(*first);
    return Opened(std::move(db));
}

Result<std::unique_ptr<SqlSession>> PostgresDatabase::Acquire(Access) {
    using Acquired = Result<std::unique_ptr<SqlSession>>;
    auto connection = connections_->Take();
    if (!connection) return Acquired::Failure(connection.Error());
    if (!(*connection)->EnsureAlive()) {
        Release(*connection);
        return Acquired::Failure("PostgreSQL connection lost and could not be re-established");
    }
    return Acquired(std::make_unique<PooledSession<PostgresConnection>>(*connection, "BEGIN",
                                                                        [this](PostgresConnection* c) { Release(c); }));
}

void PostgresDatabase::Release(PostgresConnection* connection) { connections_->Give(connection); }

} // namespace train
