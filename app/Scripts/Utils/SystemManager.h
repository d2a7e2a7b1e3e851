#pragma once
// The server-configured values, the game catalogue by game index and the home screen's slogans.
// Main thread only.
#include "Scripts/Game/GameData.h"
#include "Scripts/Utils/Singleton.h"
#include "core/Random.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

class SystemManager : public Singleton<SystemManager> {
    ENGINE_COMPONENT(SystemManager)
public:
    /// Empties the value map; the catalogue and the slogans stay.
    void Release();

    bool HasValue(const std::string& key) const;
    /// Adds the pair. A key already present is an error: it is logged, the first value stays,
    /// and false is returned.
    bool SetValue(const std::string& key, const std::string& value);
    /// The value, or nullopt when absent.
    std::optional<std::string> GetValue(const std::string& key) const;
    /// The value as a decimal integer; `defaultValue` when absent or when it does not parse.
    int GetInt(const std::string& key, int defaultValue) const;
    /// The value as a decimal number; `defaultValue` when absent or when it does not parse.
    float GetFloat(const std::string& key, float defaultValue) const;

    /// Stores `data` under data.index, replacing any record there.
    void SetGameData(GameData data);
    /// A copy of the stored record (free to change), or an empty record when there is none.
    GameData GetGameData(int index) const;

    /// Adds a slogan unless it is held already.
    void AddSlogan(std::string slogan);
    /// A uniformly random slogan, or "" when there are none.
    std::string GetSlogan();
    /// Reseeds the slogan picker (tests).
    void SeedRandom(std::uint32_t seed);

    std::map<std::string, std::string> valueDict;
    std::map<int, GameData> gameDataDict;
    std::vector<std::string> sloganList;
    engine::Rng rand;
};
