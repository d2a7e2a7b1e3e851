/*
 * Holds settings of all types in one map, where each key has a single value that carries its type.
 * Setters replace the value and its type together, while the typed getters go through Read, which
 * takes the lock for them.
 */
#include "platform/MemorySettings.h"

namespace engine {

// Types must match exactly, with no conversion. After SetInt("a", 5), GetFloat("a", 1.f) returns
// 1, although Has("a") is true. The mutex is not recursive, so a caller must not hold it already.
template <class V> V MemorySettings::Read(std::string_view key, V def) const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end()) return def;
    if (const V* v = std::get_if<V>(&it->second)) return *v;
    return def;
}

bool MemorySettings::Has(std::string_view key) const {
    std::lock_guard lock(mutex_);
    return values_.find(key) != values_.end();
}

std::string MemorySettings::GetString(std::string_view key, std::string_view def) const {
    return Read<std::string>(key, std::string(def));
}
int MemorySettings::GetInt(std::string_view key, int def) const { return Read<int>(key, def); }
float MemorySettings::GetFloat(std::string_view key, float def) const { return Read<float>(key, def); }

bool MemorySettings::SetString(std::string_view key, std::string_view value) {
    std::lock_guard lock(mutex_);
    values_.insert_or_assign(std::string(key), SettingValue(std::string(value)));
    return true;
}
bool MemorySettings::SetInt(std::string_view key, int value) {
    std::lock_guard lock(mutex_);
    // Replaces a string or float stored under the same key, which then reads as its default.
    values_.insert_or_assign(std::string(key), SettingValue(value));
    return true;
}
bool MemorySettings::SetFloat(std::string_view key, float value) {
    std::lock_guard lock(mutex_);
    values_.insert_or_assign(std::string(key), SettingValue(value));
    return true;
}

bool MemorySettings::Delete(std::string_view key) {
    std::lock_guard lock(mutex_);
    if (auto it = values_.find(key); it != values_.end()) values_.erase(it);
    return true;
}

bool MemorySettings::DeleteAll() {
    std::lock_guard lock(mutex_);
    values_.clear();
    return true;
}

} // namespace engine
