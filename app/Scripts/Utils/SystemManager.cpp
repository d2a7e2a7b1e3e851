#include "Scripts/Utils/SystemManager.h"

#include "core/NumberText.h"
#include "core/Log.h"

#include <algorithm>

ENGINE_REGISTER_COMPONENT(SystemManager)

void SystemManager::Release() { valueDict.clear(); }

bool SystemManager::HasValue(const std::string& key) const { return valueDict.count(key) > 0; }

bool SystemManager::SetValue(const std::string& key, const std::string& value) {
    if (!valueDict.emplace(key, value).second) {
        engine::Log::Error("[SystemManager] An item with the same key has already been added. Key: " + key);
        return false;
    }
    return true;
}

std::optional<std::string> SystemManager::GetValue(const std::string& key) const {
    auto it = valueDict.find(key);
    if (it == valueDict.end()) return std::nullopt;
    return it->second;
}

int SystemManager::GetInt(const std::string& key, int defaultValue) const {
    auto it = valueDict.find(key);
    if (it == valueDict.end()) return defaultValue;
    return engine::NumberText::ParseInt(it->second).value_or(defaultValue);
}

float SystemManager::GetFloat(const std::string& key, float defaultValue) const {
    auto it = valueDict.find(key);
    if (it == valueDict.end()) return defaultValue;
    return engine::NumberText::ParseFloat(it->second).value_or(defaultValue);
}

void SystemManager::SetGameData(GameData data) {
    const int index = data.index;
    gameDataDict.insert_or_assign(index, std::move(data));
}

GameData SystemManager::GetGameData(int index) const {
    auto it = gameDataDict.find(index);
    if (it == gameDataDict.end()) return GameData{};
    return it->second.Clone();
}

void SystemManager::AddSlogan(std::string slogan) {
    // A later synchronisation in the same process (after an offline start) adds no slogan twice.
    if (std::find(sloganList.begin(), sloganList.end(), slogan) == sloganList.end())
        sloganList.push_back(std::move(slogan));
}

std::string SystemManager::GetSlogan() {
    if (sloganList.empty()) return "";
    return sloganList[static_cast<std::size_t>(rand.Range(0, static_cast<int>(sloganList.size())))];
}

void SystemManager::SeedRandom(std::uint32_t seed) { rand.Seed(seed); }
