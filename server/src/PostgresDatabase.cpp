#include "PostgresDatabase.h"

#include <libpq-fe.h>

#include <cstdio>
#include "ServerLog.h"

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

} // namespace

class PostgresConnection {
public:
    explicit PostgresConnection(PGconn* conn) : conn_(conn) {}
    ~PostgresConnection() { PQfinish(conn_); }

    bool EnsureAlive() {
        if (PQstatus(conn_) == CONNECTION_OK) return true;
        PQreset(conn_);
        statements_.clear(); // prepared statements die with the old session
        return PQstatus(conn_) == CONNECTION_OK;
    }

    Result<SqlRows> Run(std::string_view sql, const SqlValue* params, size_t count) {
        std::string key(sql);
        auto it = statements_.find(key);
        if (it == statements_.end()) {
            std::string name = "q" + std::to_string(statements_.size() + 1);
            PGresult* prepared = PQprepare(conn_, name.c_str(), NumberPlaceholders(sql).c_str(), 0, nullptr);
            bool ok = PQresultStatus(prepared) == PGRES_COMMAND_OK;
            std::string error = ok ? std::string() : std::string(PQresultErrorMessage(prepared));
            PQclear(prepared);
            if (!ok) return FailedStatement("PostgreSQL prepare: " + error);
            it = statements_.emplace(std::move(key), std::move(name)).first;
        }
        std::vector<std::string> texts(count);
        std::vector<const char*> values(count, nullptr);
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
        PGresult* res =
            PQexecPrepared(conn_, it->second.c_str(), static_cast<int>(count), values.data(), nullptr, nullptr, 0);
        ExecStatusType status = PQresultStatus(res);
        if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
            std::string error = PQresultErrorMessage(res);
            PQclear(res);
            return FailedStatement("PostgreSQL: " + error);
        }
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
        PQclear(res);
        return result;
    }

    Status Exec(const char* sql) {
        PGresult* res = PQexec(conn_, sql);
        bool ok = PQresultStatus(res) == PGRES_COMMAND_OK;
        std::string error = ok ? std::string() : std::string(PQresultErrorMessage(res));
        PQclear(res);
        return ok ? Status() : Status::Failure("PostgreSQL: " + error);
    }

private:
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
