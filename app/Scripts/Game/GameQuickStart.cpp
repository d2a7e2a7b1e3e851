#include "Scripts/Game/GameQuickStart.h"

#include "Scripts/Client/UserInfo.h"
#include "Scripts/Define.h"
#include "Scripts/Game/Game.h"
#include "Scripts/Game/GameData.h"
#include "Scripts/Game/GameTraits.h"
#include "Scripts/Utils/SystemManager.h"
#include "core/Log.h"
#include "platform/Settings.h"

#include <fstream>
#include <sstream>

namespace {

bool IsLanguageObject(const engine::JsonValue& value) {
    if (!value.is_object() || value.empty()) return false;
    for (auto it = value.begin(); it != value.end(); ++it)
        if (it.key() != "zh-TW" && it.key() != "en") return false;
    return true;
}

/// A value the app receives as text: strings unchanged, anything else as compact JSON.
std::string AsText(const engine::JsonValue& value) {
    return value.is_string() ? value.get<std::string>() : value.dump();
}

} // namespace

std::filesystem::path GameQuickStart::DefaultCatalogueDir() {
    return std::filesystem::path(TRAIN_SOURCE_ASSETS).parent_path() / "server" / "catalogue";
}

engine::JsonValue GameQuickStart::ResolveLanguage(const engine::JsonValue& value, std::string_view tag) {
    if (IsLanguageObject(value)) {
        const std::string wanted(tag);
        const std::string other = wanted == "en" ? "zh-TW" : "en";
        return ResolveLanguage(value.contains(wanted) ? value[wanted] : value[other], tag);
    }
    if (value.is_object()) {
        engine::JsonValue out = engine::JsonValue::object();
        for (auto it = value.begin(); it != value.end(); ++it) out[it.key()] = ResolveLanguage(it.value(), tag);
        return out;
    }
    if (value.is_array()) {
        engine::JsonValue out = engine::JsonValue::array();
        for (const auto& item : value) out.push_back(ResolveLanguage(item, tag));
        return out;
    }
    return value;
}

engine::JsonValue GameQuickStart::BuiltInEntry(int gameIndex) {
    return {{"group_index", 0}, {"index", gameIndex}, {"caption", "Game " + std::to_string(gameIndex + 1)},
            {"sort", 1},        {"status", 0},        {"level", "0"},
            {"reaction", 0},    {"threshold", "0"},   {"second", 60}};
}

std::optional<engine::JsonValue> GameQuickStart::ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) return std::nullopt;
    std::stringstream text;
    text << in.rdbuf();
    auto json = engine::ParseJson(text.str());
    if (!json) engine::Log::Error("[GameQuickStart] " + file.string() + " is not valid JSON");
    return json;
}

bool GameQuickStart::Prepare(int gameIndex, const std::filesystem::path& catalogueDir) {
    if (!IsGameIndex(gameIndex)) {
        engine::Log::Error("[GameQuickStart] No game has the index " + std::to_string(gameIndex) + "; use 0 to " +
                           std::to_string(GAME_COUNT - 1));
        return false;
    }
    auto* system = SystemManager::Instance();
    auto* user = UserInfo::Instance();
    if (!system || !user) return false;
    const std::string tag =
        engine::Settings::Current().GetString(Define::PP_Language, "Chinese") == "English" ? "en" : "zh-TW";

    std::map<int, std::string> extras;
    if (auto file = ReadFile(catalogueDir / "game_extras.json"); file && file->is_array())
        for (const auto& item : ResolveLanguage(*file, tag))
            if (item.is_object() && item.contains("data"))
                extras[engine::JsonInt(item, "index", -1)] = AsText(item["data"]);

    if (auto file = ReadFile(catalogueDir / "games.json"); file && file->is_array()) {
        for (auto entry : ResolveLanguage(*file, tag)) {
            if (entry.is_object() && entry.contains("extra")) entry["extra"] = AsText(entry["extra"]);
            auto data = GameData::FromCatalogueEntry(entry);
            if (!data) continue;
            if (auto it = extras.find(data->index); it != extras.end()) data->dataJSON = it->second;
            system->SetGameData(std::move(*data));
        }
    } else {
        engine::Log::Warning("[GameQuickStart] No catalogue in " + catalogueDir.string() + "; built-in test values");
    }
    if (system->GetGameData(gameIndex).caption.empty())
        if (auto data = GameData::FromCatalogueEntry(BuiltInEntry(gameIndex))) system->SetGameData(std::move(*data));

    if (auto file = ReadFile(catalogueDir / "systems.json"); file && file->is_array())
        for (const auto& item : ResolveLanguage(*file, tag)) {
            const std::string key = engine::JsonString(item, "key");
            if (!key.empty() && item.contains("value") && !system->HasValue(key))
                system->SetValue(key, AsText(item["value"]));
        }

    Room& room = user->Room();
    room.Clear();
    room.GameIndexs() = {gameIndex};
    Game::mode = GameMode::Exam;
    return true;
}
