#include "Scripts/Utils/CacheManager.h"

#include "core/Log.h"

ENGINE_REGISTER_COMPONENT(CacheManager)

bool CacheManager::HasObject(const std::string& name) const { return _objectDict.count(name) > 0; }

void CacheManager::RemoveObject(const std::string& name) { _objectDict.erase(name); }

void CacheManager::LogWrongType(const std::string& name, const char* asked, const char* stored) {
    engine::Log::Error("[CacheManager] Object '" + name + "' is a " + stored + ", not a " + asked + ".");
}
