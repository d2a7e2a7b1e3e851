#pragma once
// A name-to-object cache shared by the screens (downloaded sprites, among others).
// Objects are held by shared_ptr; each keeps the type it was stored with. Main thread only.
#include "Scripts/Utils/Singleton.h"

#include <map>
#include <memory>
#include <string>
#include <typeindex>

class CacheManager : public Singleton<CacheManager> {
    ENGINE_COMPONENT(CacheManager)
public:
    bool HasObject(const std::string& name) const;

    /// The object under `name` when it was stored as a T; nullptr when absent. An object of
    /// another type is an error: it is logged and nullptr returned.
    template <class T> std::shared_ptr<T> GetObject(const std::string& name) const {
        auto it = _objectDict.find(name);
        if (it == _objectDict.end()) return nullptr;
        if (it->second.type != std::type_index(typeid(T))) {
            LogWrongType(name, typeid(T).name(), it->second.type.name());
            return nullptr;
        }
        return std::static_pointer_cast<T>(it->second.object);
    }

    /// Adds the pair only when `name` is absent (replacing needs RemoveObject first).
    /// Returns whether it was added.
    template <class T> bool SetObject(const std::string& name, std::shared_ptr<T> obj) {
        return _objectDict.emplace(name, Entry{std::move(obj), std::type_index(typeid(T))}).second;
    }

    /// Removes the entry when present.
    void RemoveObject(const std::string& name);

private:
    struct Entry {
        std::shared_ptr<void> object;
        std::type_index type;
    };
    static void LogWrongType(const std::string& name, const char* asked, const char* stored);

    std::map<std::string, Entry> _objectDict;
};
