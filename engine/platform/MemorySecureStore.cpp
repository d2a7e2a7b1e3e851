/*
 * Keeps the strings in one map and holds one mutex for the whole of each call, so calls from
 * several threads do not interleave. Writes and deletes return true, even for a key that was not
 * there.
 */
#include "platform/MemorySecureStore.h"

namespace engine {

bool MemorySecureStore::Has(std::string_view key) const {
    std::lock_guard lock(mutex_);
    return values_.find(key) != values_.end();
}

std::string MemorySecureStore::GetString(std::string_view key, std::string_view def) const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    // The result is a copy made under the lock, so later writes cannot change it.
    return it == values_.end() ? std::string(def) : it->second;
}

bool MemorySecureStore::SetString(std::string_view key, std::string_view value) {
    std::lock_guard lock(mutex_);
    values_.insert_or_assign(std::string(key), std::string(value));
    return true;
}

bool MemorySecureStore::Delete(std::string_view key) {
    std::lock_guard lock(mutex_);
    if (auto it = values_.find(key); it != values_.end()) values_.erase(it);
    return true;
}

bool MemorySecureStore::DeleteAll() {
    std::lock_guard lock(mutex_);
    values_.clear();
    return true;
}

} // namespace engine
