#include "SqliteDatabase.h"

#include <sqlite3.h>

#include "ServerLog.h"
#include "WaitForCallback.h"

#include <algorithm>
#include <iterator>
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
            // The parameters outlive the statement's use of them (bindings are cleared below):
            // no copy of the text, which for a run's upload is kilobytes.
            else if (auto* s = std::get_if<std::string>(&value))
                rc = sqlite3_bind_text(stmt, index, s->data(), static_cast<int>(s->size()), SQLITE_STATIC);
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
        auto it = statements_.find(sql);
        if (it != statements_.end()) return it->second;
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt,
                               nullptr) != SQLITE_OK) {
            return nullptr;
        }
        statements_.emplace(std::string(sql), stmt);
        return stmt;
    }

    /// Looks statements up by the text as given, without making a string of it first.
    struct TextHash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
    };

    sqlite3* db_;
    std::unordered_map<std::string, sqlite3_stmt*, TextHash, std::equal_to<>> statements_;
};

SqliteDatabase::~SqliteDatabase() {
    {
        std::lock_guard<std::mutex> lock(syncMutex_);
        syncStopping_ = true;
    }
    syncWanted_.notify_all();
    for (auto& thread : syncThreads_) thread.join();
    if (logFd_ >= 0) ::close(logFd_);
    {
        std::lock_guard<std::mutex> lock(checkpointMutex_);
        stopping_ = true;
    }
    checkpointWanted_.notify_one();
    if (checkpointThread_.joinable()) checkpointThread_.join();
}

void SqliteDatabase::StartSyncThreads() {
    const char* database = sqlite3_db_filename(writer_->Handle(), "main");
    if (!database || !*database) return; // an in-memory database has no log to sync
    logPath_ = sqlite3_filename_wal(database);
    for (int i = 0; i < SYNC_THREADS; ++i) syncThreads_.emplace_back([this]() { SyncLoop(); });
}

bool SqliteDatabase::OpenLog() {
    if (logFd_ >= 0) return true;
    // The writer's connection keeps the log open as long as the database is open (it is made
    // by the first commit), so this descriptor names the same file throughout.
    logFd_ = ::open(logPath_.c_str(), O_RDONLY | O_CLOEXEC);
    if (logFd_ < 0) return false;
    // The log may just have been made: its name in the folder must be on the disk too.
    const size_t slash = logPath_.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : logPath_.substr(0, slash);
    if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

void SqliteDatabase::SyncLoop() {
    std::unique_lock<std::mutex> lock(syncMutex_);
    for (;;) {
        // A sync is due when someone waits for a commit that no sync under way covers.
        auto due = [this]() {
            return std::any_of(syncWaiters_.begin(), syncWaiters_.end(),
                               [this](const SyncWaiter& w) { return w.commit > syncingTo_; });
        };
        syncWanted_.wait(lock, [&]() { return due() || (syncStopping_ && syncWaiters_.empty()); });
        if (!due()) return;
        const uint64_t target = committed_.load();
        syncingTo_ = std::max(syncingTo_, target);
        const bool opened = OpenLog();
        const int fd = logFd_;
        lock.unlock();
        const bool synced = opened && ::fdatasync(fd) == 0;
        lock.lock();
        if (synced) {
            synced_ = std::max(synced_, target);
        } else {
            ServerLog::Error("SQLite: cannot sync the log; the commits waiting for it fail");
            syncingTo_ = synced_; // later waiters start a sync of their own
        }
        // Waiters this sync covers: on the disk, or failed with it.
        std::vector<SyncWaiter> finished;
        const uint64_t covered = synced ? synced_ : target;
        auto stays = std::partition(syncWaiters_.begin(), syncWaiters_.end(),
                                    [covered](const SyncWaiter& w) { return w.commit > covered; });
        std::move(stays, syncWaiters_.end(), std::back_inserter(finished));
        syncWaiters_.erase(stays, syncWaiters_.end());
        lock.unlock();
        const Status outcome = synced ? Status() : Status::Failure("the log could not be synced");
        for (auto& waiter : finished) waiter.done(outcome);
        lock.lock();
        if (syncStopping_) syncWanted_.notify_all(); // the others may be waiting for this one
    }
}

void SqliteDatabase::WaitForSync(uint64_t number, std::function<void(Status)> done) {
    {
        std::lock_guard<std::mutex> lock(syncMutex_);
        if (!syncThreads_.empty() && synced_ < number) {
            syncWaiters_.push_back({number, std::move(done)});
            syncWanted_.notify_one();
            return;
        }
    }
    done({});
}

Status SqliteDatabase::SyncThrough(uint64_t number) {
    return WaitForCallback<Status>([&](auto done) { WaitForSync(number, std::move(done)); });
}

uint64_t SqliteDatabase::DurableCommits() {
    std::lock_guard<std::mutex> lock(syncMutex_);
    return synced_;
}

void SqliteDatabase::WhenDurable(std::function<void(Status)> done) { WaitForSync(committed_.load(), std::move(done)); }

void SqliteDatabase::WatchTables(std::vector<std::string> tables) {
    watchedTables_ = std::move(tables);
    sqlite3_update_hook(
        writer_->Handle(),
        [](void* self, int, const char*, const char* table, sqlite3_int64) {
            auto* db = static_cast<SqliteDatabase*>(self);
            for (const auto& watched : db->watchedTables_) {
                if (watched == table) {
                    db->watchedChanges_.fetch_add(1);
                    db->watchedChangedInSession_ = true;
                    return;
                }
            }
        },
        this);
}

std::optional<uint64_t> SqliteDatabase::WatchedChanges() const {
    if (watchedTables_.empty()) return std::nullopt;
    return watchedChanges_.load();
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
    // SQLite counts every allocation under one process-wide mutex unless told not to: the
    // writer and the readers of every socket thread would wait on each other there.
    static std::once_flag configured;
    std::call_once(configured, []() { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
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
    // The writer's COMMIT leaves the log unsynced (NORMAL); the sync threads sync it before a
    // commit is acknowledged (see Acquire), outside the write lock for the run writer's batches.
    for (const char* pragma : {"PRAGMA wal_autocheckpoint=0", "PRAGMA synchronous=NORMAL"}) {
        if (Status s = db->writer_->Exec(pragma); !s) return Opened::Failure(s.Error());
    }
    db->StartSyncThreads();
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
    if (access == Access::Write || access == Access::WriteDeferredSync) {
        {
            std::unique_lock<std::mutex> gate(writerGateMutex_);
            writerGateOpen_.wait(gate, [this]() { return !catchingUp_; });
        }
        std::unique_lock<std::mutex> lock(writerMutex_);
        // Every change is numbered when it is committed: by COMMIT, or at the session's end for
        // statements that committed on their own. A Write session waits for its sync there, with
        // the lock held, as a synchronous commit would; a WriteDeferredSync one leaves it to
        // WhenDurable.
        const bool deferred = access == Access::WriteDeferredSync;
        SessionHooks hooks;
        hooks.afterCommit = [this, deferred]() {
            const uint64_t number = NumberCommit(true);
            return deferred ? Status() : SyncThrough(number);
        };
        hooks.atEnd = [this]() {
            // Committed or rolled back by now: a reader that counted the changes before this
            // session's commit sees the count move on once more.
            if (watchedChangedInSession_) {
                watchedChangedInSession_ = false;
                watchedChanges_.fetch_add(1);
            }
            if (const uint64_t number = NumberCommit(false)) {
                if (Status s = SyncThrough(number); !s) ServerLog::Error("SQLite: " + s.Error());
            }
        };
        return Acquired(std::make_unique<PooledSession<SqliteConnection>>(
            writer_.get(), "BEGIN IMMEDIATE", [this](SqliteConnection* c) { Release(c, true); }, std::move(lock),
            std::move(hooks)));
    }
    auto reader = readers_->Take();
    if (!reader) return Acquired::Failure(reader.Error());
    return Acquired(std::make_unique<PooledSession<SqliteConnection>>(
        *reader, "BEGIN", [this](SqliteConnection* c) { Release(c, false); }));
}

uint64_t SqliteDatabase::NumberCommit(bool committed) {
    // Rows changed since the last numbered commit are what a sync must still cover.
    const int64_t changes = sqlite3_total_changes64(writer_->Handle());
    if (!committed && changes == numberedChanges_) return 0;
    numberedChanges_ = changes;
    return committed_.fetch_add(1) + 1;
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
