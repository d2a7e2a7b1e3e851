#include "SqliteDatabase.h"

#include <sqlite3.h>

#include "ServerLog.h"

#include <algorithm>
#include <unordered_map>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace train {

/// One sqlite3 handle with its statement cache.
class SqliteConnection {
public:
    explicit SqliteConnection(sqlite3* db) : db_(db) {}
    ~SqliteConnection() {
        for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
        sqlite3_close_v2(db_);
    }

    Result<SqlRows> Run(std::string_view sql, const SqlValue* params, size_t count) {
        sqlite3_stmt* stmt = Prepare(sql);
        if (!stmt) return FailedStatement(std::string("SQLite prepare: ") + sqlite3_errmsg(db_));
        for (size_t i = 0; i < count; ++i) {
            int index = static_cast<int>(i + 1);
            const SqlValue& value = params[i];
            int rc = SQLITE_OK;
            if (auto* n = std::get_if<int64_t>(&value)) rc = sqlite3_bind_int64(stmt, index, *n);
            else if (auto* d = std::get_if<double>(&value)) rc = sqlite3_bind_double(stmt, index, *d);
            else if (auto* s = std::get_if<std::string>(&value))
                rc = sqlite3_bind_text(stmt, index, s->data(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
            else rc = sqlite3_bind_null(stmt, index);
            if (rc != SQLITE_OK) {
                sqlite3_reset(stmt);
                sqlite3_clear_bindings(stmt);
                return FailedStatement(std::string("SQLite bind: ") + sqlite3_errmsg(db_));
            }
        }
        SqlRows result;
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            SqlRow row;
            int columns = sqlite3_column_count(stmt);
            row.cells.reserve(columns);
            for (int c = 0; c < columns; ++c) {
                switch (sqlite3_column_type(stmt, c)) {
                    case SQLITE_INTEGER:
                        row.cells.emplace_back(static_cast<int64_t>(sqlite3_column_int64(stmt, c)));
                        break;
                    case SQLITE_FLOAT: row.cells.emplace_back(sqlite3_column_double(stmt, c)); break;
                    case SQLITE_NULL: row.cells.emplace_back(nullptr); break;
                    default: {
                        auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
                        int bytes = sqlite3_column_bytes(stmt, c);
                        row.cells.emplace_back(std::string(text ? text : "", text ? bytes : 0));
                    }
                }
            }
            result.rows.push_back(std::move(row));
        }
        std::string error = rc == SQLITE_DONE ? std::string() : std::string("SQLite step: ") + sqlite3_errmsg(db_);
        result.changes = sqlite3_changes64(db_);
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        if (!error.empty()) return FailedStatement(error);
        return result;
    }

    sqlite3* Handle() const { return db_; }

    Status Exec(const char* sql) {
        char* message = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
            std::string error = std::string("SQLite: ") + (message ? message : sqlite3_errmsg(db_));
            sqlite3_free(message);
            return Status::Failure(error);
        }
        return {};
    }

private:
    sqlite3_stmt* Prepare(std::string_view sql) {
        std::string key(sql);
        auto it = statements_.find(key);
        if (it != statements_.end()) return it->second;
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt,
                               nullptr) != SQLITE_OK) {
            return nullptr;
        }
        statements_.emplace(std::move(key), stmt);
        return stmt;
    }

    sqlite3* db_;
    std::unordered_map<std::string, sqlite3_stmt*> statements_;
};

SqliteDatabase::~SqliteDatabase() {
    {
        std::lock_guard<std::mutex> lock(checkpointMutex_);
        stopping_ = true;
    }
    checkpointWanted_.notify_one();
    if (checkpointThread_.joinable()) checkpointThread_.join();
}

void SqliteDatabase::CheckpointLoop() {
    std::unique_lock<std::mutex> lock(checkpointMutex_);
    for (;;) {
        checkpointWanted_.wait(lock, [this]() { return checkpointPending_ || stopping_; });
        if (stopping_) return;
        checkpointPending_ = false;
        lock.unlock();
        // The log starts afresh only at a write that finds it wholly copied back, and under
        // steady writes every pass ends behind the newest commits: the log would grow without
        // end. Passes go on while each leaves much behind; a last one with writers held off
        // copies the few pages left, so the next write restarts the log. That last pass syncs
        // the log and the database file (the partial passes leave the database file unsynced):
        // syncing both before taking the lock keeps the writers' wait short.
        int behind = CheckpointPass();
        for (int pass = 1; behind > CATCH_UP_PAGES && pass < 4; ++pass) behind = CheckpointPass();
        if (behind > 0 && walPages_.load(std::memory_order_relaxed) >= checkpointPages_) {
            SyncFiles();
            // Writers that come back at once would keep the lock from the pass for long: hold
            // new ones at the gate while the pass waits for the current one.
            {
                std::lock_guard<std::mutex> gate(writerGateMutex_);
                catchingUp_ = true;
            }
            {
                std::lock_guard<std::mutex> writers(writerMutex_);
                CheckpointPass();
            }
            {
                std::lock_guard<std::mutex> gate(writerGateMutex_);
                catchingUp_ = false;
            }
            writerGateOpen_.notify_all();
        }
        lock.lock();
    }
}

int SqliteDatabase::CheckpointPass() {
    int logPages = 0;
    int copiedPages = 0;
    if (sqlite3_wal_checkpoint_v2(checkpointer_->Handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, &logPages,
                                  &copiedPages) != SQLITE_OK) {
        ServerLog::Warning(std::string("SQLite checkpoint: ") + sqlite3_errmsg(checkpointer_->Handle()));
        return 0;
    }
    return std::max(0, walPages_.load(std::memory_order_relaxed) - copiedPages);
}

void SqliteDatabase::SyncFiles() {
    for (int pointer : {SQLITE_FCNTL_JOURNAL_POINTER, SQLITE_FCNTL_FILE_POINTER}) {
        sqlite3_file* file = nullptr;
        if (sqlite3_file_control(checkpointer_->Handle(), "main", pointer, &file) != SQLITE_OK || !file ||
            !file->pMethods) {
            continue;
        }
        if (file->pMethods->xSync(file, SQLITE_SYNC_NORMAL) != SQLITE_OK) {
            ServerLog::Warning("SQLite: cannot sync the database or its log");
        }
    }
}

Result<std::unique_ptr<SqliteConnection>> SqliteDatabase::NewConnection() {
    using Opened = Result<std::unique_ptr<SqliteConnection>>;
    sqlite3* db = nullptr;
    int rc =
        sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        std::string error = std::string("cannot open SQLite database '") + path_ +
                            "': " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        sqlite3_close_v2(db);
        return Opened::Failure(error);
    }
    auto connection = std::make_unique<SqliteConnection>(db);
    // Another process (or a checkpoint) may hold the lock for a moment; wait instead of failing.
    sqlite3_busy_timeout(db, 5000);
    // FULL: a commit is on the disk before it is answered (with WAL, one sync of the log per
    // commit; the run writer's group commit shares it among the runs of a batch).
    for (const char* pragma :
         {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL", "PRAGMA foreign_keys=ON", "PRAGMA temp_store=MEMORY"}) {
        Status s = connection->Exec(pragma);
        if (!s) return Opened::Failure(s.Error());
    }
    return Opened(std::move(connection));
}

Result<std::unique_ptr<SqliteDatabase>> SqliteDatabase::Open(const std::string& path, int readers,
                                                             int checkpointPages) {
    using Opened = Result<std::unique_ptr<SqliteDatabase>>;
    std::unique_ptr<SqliteDatabase> db(new SqliteDatabase());
    db->path_ = path;
    // SQLite makes its files readable by all; its log and shared-memory files take the mode of
    // the database file, so making that one the owner's alone covers all three.
    if (path != ":memory:" && path.rfind("file:", 0) != 0) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::fchmod(fd, 0600);
            ::close(fd);
        }
    }
    db->readers_ = std::make_unique<ConnectionPool<SqliteConnection>>(
        readers, [raw = db.get()]() { return raw->NewConnection(); });
    db->checkpointPages_ = checkpointPages < 1 ? CHECKPOINT_PAGES : checkpointPages;
    auto writer = db->NewConnection();
    if (!writer) return Opened::Failure(writer.Error());
    db->writer_ = std::move(*writer);
    if (Status s = db->writer_->Exec("PRAGMA wal_autocheckpoint=0"); !s) return Opened::Failure(s.Error());
    sqlite3_wal_hook(
        db->writer_->Handle(),
        [](void* self, sqlite3*, const char*, int pages) {
            static_cast<SqliteDatabase*>(self)->walPages_.store(pages, std::memory_order_relaxed);
            return SQLITE_OK;
        },
        db.get());
    auto checkpointer = db->NewConnection();
    if (!checkpointer) return Opened::Failure(checkpointer.Error());
    db->checkpointer_ = std::move(*checkpointer);
    db->checkpointThread_ = std::thread([raw = db.get()]() { raw->CheckpointLoop(); });
    return Opened(std::move(db));
}

Result<std::unique_ptr<SqlSession>> SqliteDatabase::Acquire(Access access) {
    using Acquired = Result<std::unique_ptr<SqlSession>>;
    if (access == Access::Write) {
        {
            std::unique_lock<std::mutex> gate(writerGateMutex_);
            writerGateOpen_.wait(gate, [this]() { return !catchingUp_; });
        }
        std::unique_lock<std::mutex> lock(writerMutex_);
        return Acquired(std::make_unique<PooledSession<SqliteConnection>>(
            writer_.get(), "BEGIN IMMEDIATE", [this](SqliteConnection* c) { Release(c, true); }, std::move(lock)));
    }
    auto reader = readers_->Take();
    if (!reader) return Acquired::Failure(reader.Error());
    return Acquired(std::make_unique<PooledSession<SqliteConnection>>(
        *reader, "BEGIN", [this](SqliteConnection* c) { Release(c, false); }));
}

void SqliteDatabase::Release(SqliteConnection* connection, bool writer) {
    if (writer) {
        if (walPages_.load(std::memory_order_relaxed) < checkpointPages_) return;
        {
            std::lock_guard<std::mutex> lock(checkpointMutex_);
            checkpointPending_ = true;
        }
        checkpointWanted_.notify_one();
        return;
    }
    readers_->Give(connection);
}

} // namespace train
