#include "Scripts/Game/GameData.h"

#include "core/NumberText.h"
#include "core/Log.h"

namespace {

GameData::Strings CopyIfPresent(const GameData::Strings& source) {
    if (!source || source->empty()) return std::nullopt;
    return source;
}

GameData::Strings ReadStrings(const engine::JsonValue& entry, const char* key, bool skipEmpty) {
    auto it = entry.find(key);
    if (it == entry.end() || !it->is_array()) return std::nullopt;
    std::vector<std::string> out;
    for (const auto& item : *it) {
        if (!item.is_string()) continue;
        const auto& text = item.get_ref<const std::string&>();
        if (skipEmpty && text.empty()) continue;
        out.push_back(text);
    }
    return out;
}

void ReadRule(const engine::JsonValue& entry, const char* key, int& rule, int& count) {
    auto it = entry.find(key);
    if (it == entry.end() || it->is_null()) return;
    if (it->is_number()) {
        count = engine::JsonInt(entry, key, count);
    } else if (it->is_string()) {
        if (!GameData::ParseRule(it->get_ref<const std::string&>(), rule, count))
            engine::Log::Warning(std::string("[GameData] \"") + key + "\" of game " +
                                 std::to_string(engine::JsonInt(entry, "index", -1)) +
                                 " does not parse: " + it->dump());
    }
}

} // namespace

GameData GameData::Clone() const {
    GameData copy = *this;
    copy.colors = CopyIfPresent(colors);
    copy.texts = CopyIfPresent(texts);
    copy.images = CopyIfPresent(images);
    return copy;
}

bool GameData::ParseRule(std::string_view text, int& rule, int& count) {
    const auto comma = text.find(',');
    if (comma == std::string_view::npos) {
        const auto n = engine::NumberText::ParseInt(text);
        if (!n) return false;
        count = *n;
        return true;
    }
    const auto a = engine::NumberText::ParseInt(text.substr(0, comma));
    const auto b = engine::NumberText::ParseInt(text.substr(comma + 1));
    if (!a || !b) return false;
    rule = *a;
    count = *b;
    return true;
}

std::optional<GameData> GameData::FromCatalogueEntry(const engine::JsonValue& entry) {
    if (!entry.is_object()) {
        engine::Log::Error("[GameData] A catalogue entry is not an object: " + entry.dump());
        return std::nullopt;
    }
    constexpr int NO_INDEX = -1;
    const int index = engine::JsonInt(entry, "index", NO_INDEX);
    if (index < 0) {
        engine::Log::Error("[GameData] A catalogue entry has no valid \"index\": " + entry.dump());
        return std::nullopt;
    }
    GameData data;
    data.json = std::make_shared<engine::JsonValue>(entry);
    data.index = index;
    data.groupIndex = engine::JsonInt(entry, "group_index", 0);
    data.caption = engine::JsonString(entry, "caption", "");
    data.sort = engine::JsonInt(entry, "sort", data.sort);
    data.status = engine::JsonInt(entry, "status", data.status);
    ReadRule(entry, "level", data.levelRule, data.level);
    data.reaction = engine::JsonFloat(entry, "reaction", data.reaction);
    ReadRule(entry, "threshold", data.thresholdRule, data.threshold);
    data.colors = ReadStrings(entry, "color", false);
    data.texts = ReadStrings(entry, "text", false);
    data.images = ReadStrings(entry, "image", true);
    data.second = engine::JsonInt(entry, "second", data.second);
    return data;
}

engine::JsonValue GameData::Extra() const {
    if (!json || !json->is_object()) return engine::JsonValue::object();
    auto it = json->find("extra");
    if (it == json->end() || it->is_null()) return engine::JsonValue::object();
    if (it->is_object()) return *it;
    std::optional<engine::JsonValue> parsed;
    if (it->is_string()) {
        std::string text = it->get<std::string>();
        for (std::size_t at = 0; (at = text.find("\\\"", at)) != std::string::npos;) text.erase(at, 1);
        parsed = engine::ParseJson(text);
    }
    if (!parsed || !parsed->is_object()) {
        engine::Log::Warning("[GameData] \"extra\" of game " + std::to_string(index) +
                             " is not a JSON object: " + it->dump());
        return engine::JsonValue::object();
    }
    return *parsed;
}
