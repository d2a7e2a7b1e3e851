#pragma once
// Settings stored in an SQLite file. Each change is its own transaction in write-ahead-log mode, so
// a crash (even one in the middle of a write) leaves every key with its old or its new value;
// Flush() checkpoints the log with a full sync. Values are cached in memory; reads never touch disk.
#include "platform/SettingValue.h"
#include "platform/Settings.h"

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

struct sqlite3;
struct sqlite3_stmt;

namespace engine {

class SqliteSettings final : public Settings {
public:
    /// Opens (or creates) the file; nullptr and `error` set when it cannot be used. An existing
    /// file that is not a settings database is left untouched.
    static std::unique_ptr<SqliteSettings> Open(const std::filesystem::path& file, std::string* error = nullptr);
    ~SqliteSettings() override;
    SqliteSettings(const SqliteSettings&) = delete;
    SqliteSettings& operator=(const SqliteSettings&) = delete;

    bool Has(std::string_view key) const override;
    std::string GetString(std::string_view key, std::string_view def = "") const override;
    int GetInt(std::string_view key, int def = 0) const override;
    float GetFloat(std::string_view key, float def = 0.f) const override;
    bool SetString(std::string_view key, std::string_view value) override;
    bool SetInt(std::string_view key, int value) override;
    bool SetFloat(std::string_view key, float value) override;
    bool Delete(std::string_view key) override;
    bool DeleteAll() override;
    bool Flush() override;

    const std::filesystem::path& File() const { return file_; }

private:
    SqliteSettings(sqlite3* db, std::filesystem::path file);
    bool Prepare(std::string* error);
    bool Load(std::string* error);
    bool Store(std::string_view key, const SettingValue& value);
    bool Fail(std::string_view what, std::string_view key) const;
    template <class V> V Read(std::string_view key, V def) const;

    mutable std::mutex mutex_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    sqlite3_stmt* remove_ = nullptr;
    std::filesystem::path file_;
    std::map<std::string, SettingValue, std::less<>> cache_;
};

} // namespace engine
