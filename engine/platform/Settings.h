#pragma once
// Stored settings: a key-value store of strings, ints and floats that survives restarts.
//
// A key holds one value of one type; setting it with another type replaces the value. Reading a
// key with a type other than the one it holds gives the default, as does a missing key.
// Implementations: SqliteSettings (the data folder's settings file) and MemorySettings (tests).
// Main thread by convention; every implementation is nevertheless safe to call from any thread.
#include <memory>
#include <string>
#include <string_view>

namespace engine {

class Settings {
public:
    virtual ~Settings() = default;

    virtual bool Has(std::string_view key) const = 0;
    virtual std::string GetString(std::string_view key, std::string_view def = "") const = 0;
    virtual int GetInt(std::string_view key, int def = 0) const = 0;
    virtual float GetFloat(std::string_view key, float def = 0.f) const = 0;

    /// Setters return false when the value could not be stored (the error is logged).
    virtual bool SetString(std::string_view key, std::string_view value) = 0;
    virtual bool SetInt(std::string_view key, int value) = 0;
    virtual bool SetFloat(std::string_view key, float value) = 0;

    virtual bool Delete(std::string_view key) = 0;
    virtual bool DeleteAll() = 0;
    /// Makes every earlier change durable (survives a power loss, not only a crash).
    virtual bool Flush() = 0;

    /// The process-wide store: the installed replacement, else the settings file of the running
    /// engine's data folder (Files::DataDir()). A store that cannot be opened falls back to memory
    /// with an error in the log.
    static Settings& Current();
    /// Installs a replacement (tests); nullptr goes back to the data folder's file.
    static void SetCurrent(std::shared_ptr<Settings> replacement);
    /// Closes the default store; the next Current() opens it again.
    static void ResetCurrent();
};

} // namespace engine
