#include "platform/SqliteSettings.h"

#include "core/Log.h"

#include <sqlite3.h>

namespace engine {
namespace {

enum Kind { KindString = 0, KindInt = 1, KindFloat = 2 };

constexpr const char* SCHEMA =
    "CREATE TABLE IF NOT EXISTS settings(key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value)";

bool Exec(sqlite3* db, const char* sql, std::string* error) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
    if (error) *error = message ? message : sqlite3_errmsg(db);
    sqlite3_free(message);
    return false;
}

} // namespace

SqliteSettings::SqliteSettings(sqlite3* db, std::filesystem::path file) : db_(db), file_(std::move(file)) {}

SqliteSettings::~SqliteSettings() {
    sqlite3_finalize(upsert_);
    sqlite3_finalize(remove_);
    sqlite3_close_v2(db_);
}

std::unique_ptr<SqliteSettings> SqliteSettings::Open(const std::filesystem::path& file, std::string* error) {
    sqlite3* db = nullptr;
    int rc =
        sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    std::unique_ptr<SqliteSettings> settings(new SqliteSettings(db, file));
    if (rc != SQLITE_OK) {
        if (error) *error = "Cannot open settings '" + file.string() + "': " + sqlite3_errmsg(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, 2000);
    std::string reason;
    // WAL keeps each commit atomic; NORMAL sync makes commits survive an app crash without an
    // fsync per Set, and Flush() syncs fully.
    if (!Exec(db, "PRAGMA journal_mode=WAL", &reason) || !Exec(db, "PRAGMA synchronous=NORMAL", &reason) ||
        !Exec(db, SCHEMA, &reason) || !settings->Prepare(&reason) || !settings->Load(&reason)) {
        if (error) *error = "Cannot use settings '" + file.string() + "': " + reason;
        return nullptr;
    }
    return settings;
}

bool SqliteSettings::Prepare(std::string* error) {
    if (sqlite3_prepare_v2(db_, "INSERT OR REPLACE INTO settings(key, kind, value) VALUES(?1, ?2, ?3)", -1, &upsert_,
                           nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db_, "DELETE FROM settings WHERE key = ?1", -1, &remove_, nullptr) != SQLITE_OK) {
        *error = sqlite3_errmsg(db_);
        return false;
    }
    return true;
}

bool SqliteSettings::Load(std::string* error) {
    sqlite3_stmt* select = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT key, kind, value FROM settings", -1, &select, nullptr) != SQLITE_OK) {
        *error = sqlite3_errmsg(db_);
        return false;
    }
    int rc;
    while ((rc = sqlite3_step(select)) == SQLITE_ROW) {
        const auto* keyText = reinterpret_cast<const char*>(sqlite3_column_text(select, 0));
        if (!keyText) continue;
        std::string key(keyText, static_cast<std::size_t>(sqlite3_column_bytes(select, 0)));
        switch (sqlite3_column_int(select, 1)) {
            case KindString: {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(select, 2));
                cache_[key] = std::string(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(select, 2)));
                break;
            }
            case KindInt: cache_[key] = static_cast<int>(sqlite3_column_int64(select, 2)); break;
            case KindFloat: cache_[key] = static_cast<float>(sqlite3_column_double(select, 2)); break;
            default: break; // a kind this version does not know: leave it on disk, unread
        }
    }
    sqlite3_finalize(select);
    if (rc != SQLITE_DONE) {
        *error = sqlite3_errmsg(db_);
        return false;
    }
    return true;
}

bool SqliteSettings::Fail(std::string_view what, std::string_view key) const {
    Log::Error(std::string("Settings: cannot ") + std::string(what) + " '" + std::string(key) + "' in '" +
               file_.string() + "': " + sqlite3_errmsg(db_));
    return false;
}

bool SqliteSettings::Store(std::string_view key, const SettingValue& value) {
    std::lock_guard lock(mutex_);
    sqlite3_reset(upsert_);
    sqlite3_bind_text(upsert_, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    if (const auto* s = std::get_if<std::string>(&value)) {
        sqlite3_bind_int(upsert_, 2, KindString);
        sqlite3_bind_text(upsert_, 3, s->data(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
    } else if (const int* i = std::get_if<int>(&value)) {
        sqlite3_bind_int(upsert_, 2, KindInt);
        sqlite3_bind_int64(upsert_, 3, *i);
    } else {
        sqlite3_bind_int(upsert_, 2, KindFloat);
        sqlite3_bind_double(upsert_, 3, std::get<float>(value));
    }
    int rc = sqlite3_step(upsert_);
    sqlite3_reset(upsert_);
    sqlite3_clear_bindings(upsert_);
    if (rc != SQLITE_DONE) return Fail("store", key);
    cache_.insert_or_assign(std::string(key), value);
    return true;
}

template <class V> V SqliteSettings::Read(std::string_view key, V def) const {
    std::lock_guard lock(mutex_);
    auto it = cache_.find(key);
    if (it == cache_.end()) return def;
    if (const V* v = std::get_if<V>(&it->second)) return *v;
    return def;
}

bool SqliteSettings::Has(std::string_view key) const {
    std::lock_guard lock(mutex_);
    return cache_.find(key) != cache_.end();
}

std::string SqliteSettings::GetString(std::string_view key, std::string_view def) const {
    return Read<std::string>(key, std::string(def));
}
int SqliteSettings::GetInt(std::string_view key, int def) const { return Read<int>(key, def); }
float SqliteSettings::GetFloat(std::string_view key, float def) const { return Read<float>(key, def); }

bool SqliteSettings::SetString(std::string_view key, std::string_view value) {
    return Store(key, SettingValue(std::string(value)));
}
bool SqliteSettings::SetInt(std::string_view key, int value) { return Store(key, SettingValue(value)); }
bool SqliteSettings::SetFloat(std::string_view key, float value) { return Store(key, SettingValue(value)); }

bool SqliteSettings::Delete(std::string_view key) {
    std::lock_guard lock(mutex_);
    sqlite3_reset(remove_);
    sqlite3_bind_text(remove_, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    int rc = sqlite3_step(remove_);
    sqlite3_reset(remove_);
    sqlite3_clear_bindings(remove_);
    if (rc != SQLITE_DONE) return Fail("delete", key);
    if (auto it = cache_.find(key); it != cache_.end()) cache_.erase(it);
    return true;
}

bool SqliteSettings::DeleteAll() {
    std::lock_guard lock(mutex_);
    std::string reason;
    if (!Exec(db_, "DELETE FROM settings", &reason)) return Fail("delete", "every key");
    cache_.clear();
    return true;
}

bool SqliteSettings::Flush() {
    std::lock_guard lock(mutex_);
    int rc = sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_FULL, nullptr, nullptr);
    if (rc != SQLITE_OK && rc != SQLITE_BUSY) return Fail("flush", "every key");
    return true;
}

} // namespace engine
