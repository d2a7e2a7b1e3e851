/*
 * Declares a settings store whose whole state is one map behind a mutex, so values are lost with
 * the object.
 */
#pragma once
// Settings kept in memory only: for tests, and the fallback when the settings file cannot be opened.
#include "platform/SettingValue.h"
#include "platform/Settings.h"

#include <map>
#include <mutex>

namespace engine {

class MemorySettings final : public Settings {
public:
    bool Has(std::string_view key) const override;
    std::string GetString(std::string_view key, std::string_view def = "") const override;
    int GetInt(std::string_view key, int def = 0) const override;
    float GetFloat(std::string_view key, float def = 0.f) const override;
    bool SetString(std::string_view key, std::string_view value) override;
    bool SetInt(std::string_view key, int value) override;
    bool SetFloat(std::string_view key, float value) override;
    bool Delete(std::string_view key) override;
    bool DeleteAll() override;
    // There is nothing to write out, so this succeeds without taking the lock.
    bool Flush() override { return true; }

private:
    // Defined in the .cpp file, so it can be instantiated only there.
    template <class V> V Read(std::string_view key, V def) const;
    // Mutable so that the const getters can lock it.
    mutable std::mutex mutex_;
    // The transparent comparator lets find take a string_view without building a string.
    std::map<std::string, SettingValue, std::less<>> values_;
};

} // namespace engine
