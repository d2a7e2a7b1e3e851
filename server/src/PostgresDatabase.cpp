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

}  // namespace

class PostgresConnection {
public:
    explicit PostgresConnection(PGconn* conn) : conn_(conn) {}
    ~PostgresConnection() { PQfinish(conn_); }

    bool EnsureAlive() {
        if (PQstatus(conn_) == CONNECTION_OK) return true;
        PQreset(conn_);
        statements_.clear();  // prepared statements die with the old session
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
        PGresult* res = PQexecPrepared(conn_, it->second.c_str(), static_cast<int>(count), values.data(),
                                       nullptr, nullptr, 0);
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

namespace {

class PostgresSession final : public SqlSession {
public:
    PostgresSession(PostgresDatabase& owner, PostgresConnection* connection)
        : owner_(owner), connection_(connection) {}
    ~PostgresSession() override {
        if (inTransaction_) Rollback();
        owner_.Release(connection_);
    }
    Result<SqlRows> Run(std::string_view sql, std::initializer_list<SqlValue> params) override {
        return connection_->Run(sql, params.begin(), params.size());
    }
    Result<SqlRows> Run(std::string_view sql, const std::vector<SqlValue>& params) override {
        return connection_->Run(sql, params.data(), params.size());
    }
    Status Begin() override {
        Status s = connection_->Exec("BEGIN");
        inTransaction_ = s.IsOk();
        return s;
    }
    Status Commit() override {
        Status s = connection_->Exec("COMMIT");
        inTransaction_ = false;
        return s;
    }
    void Rollback() override {
        connection_->Exec("ROLLBACK");
        inTransaction_ = false;
    }

private:
    PostgresDatabase& owner_;
    PostgresConnection* connection_;
    bool inTransaction_ = false;
};

}  // namespace

PostgresDatabase::PostgresDatabase() = default;
PostgresDatabase::~PostgresDatabase() = default;

Result<PostgresConnection*> PostgresDatabase::NewConnection() {
    PGconn* conn = PQconnectdb(url_.c_str());
    if (!conn || PQstatus(conn) != CONNECTION_OK) {
        std::string error = "cannot connect to PostgreSQL: " + ConnectionError(conn);
        PQfinish(conn);
        return Result<PostgresConnection*>::Failure(error);
    }
    auto* connection = new PostgresConnection(conn);
    // Our own notices (e.g. "relation already exists, skipping") are not errors.
    PQsetNoticeProcessor(conn, [](void*, const char*) {}, nullptr);
    return connection;
}

Result<std::unique_ptr<PostgresDatabase>> PostgresDatabase::Open(const std::string& url, int poolSize) {
    using Opened = Result<std::unique_ptr<PostgresDatabase>>;
    std::unique_ptr<PostgresDatabase> db(new PostgresDatabase());
    db->url_ = url;
    db->maxConnections_ = poolSize < 1 ? 1 : poolSize;
    auto first = db->NewConnection();
    if (!first) return Opened::Failure(first.Error());
    db->connections_.emplace_back(*first);
    db->free_.push_back(*first);
    return Opened(std::move(db));
}

Result<std::unique_ptr<SqlSession>> PostgresDatabase::Acquire(Access) {
    using Acquired = Result<std::unique_ptr<SqlSession>>;
    std::unique_lock<std::mutex> lock(mutex_);
    while (free_.empty() && static_cast<int>(connections_.size()) >= maxConnections_) freed_.wait(lock);
    PostgresConnection* connection = nullptr;
    if (!free_.empty()) {
        connection = free_.back();
        free_.pop_back();
    } else {
        auto created = NewConnection();
        if (!created) return Acquired::Failure(created.Error());
        connections_.emplace_back(*created);
        connection = *created;
    }
    lock.unlock();
    if (!connection->EnsureAlive()) {
        Release(connection);
        return Acquired::Failure("PostgreSQL connection lost and could not be re-established");
    }
    return Acquired(std::make_unique<PostgresSession>(*this, connection));
}

void PostgresDatabase::Release(PostgresConnection* connection) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        free_.push_back(connection);
    }
    freed_.notify_one();
}

}  // namespace train
