#include "Language/LanguageService.h"

#include "core/Engine.h"
#include "core/Json.h"
#include "core/Log.h"
#include "ui/Text.h"

#include <algorithm>
#include <optional>

namespace {

constexpr std::string_view CONFIG_ASSET = "LocalizationConfig";
constexpr std::string_view DEFAULT_KEY = "Default";

} // namespace

LanguageService& LanguageService::Instance() {
    engine::Engine& engine = engine::Engine::Current();
    return engine.Services().GetOr<LanguageService>(
        [&engine] { return std::make_shared<LanguageService>(engine.AssetsDir()); });
}

LanguageService::LanguageService(std::filesystem::path assetsRoot) : assets_(std::move(assetsRoot)) { LoadContent(); }

void LanguageService::LoadContent() {
    languages_ = {LanguageInfo::English()};
    languageNames_.clear();
    std::optional<LanguageInfo> start;

    std::optional<engine::JsonValue> config;
    if (auto text = assets_.ReadText(CONFIG_ASSET)) {
        config = engine::ParseJson(*text);
        if (!config || !config->is_object()) {
            engine::Log::Error(std::string(CONFIG_ASSET) + " is not a JSON object; starting in English");
            config.reset();
        }
    }
    if (config) {
        for (const auto& [key, value] : config->items()) {
            if (!value.is_string()) {
                engine::Log::Warning(std::string(CONFIG_ASSET) + ": entry '" + key + "' is not a language name");
                continue;
            }
            LanguageInfo info(value.get<std::string>());
            languageNames_.push_back(info.Name);
            languages_.push_back(info);
            if (key == DEFAULT_KEY) start = info;
        }
    }
    SetLanguage(start.value_or(LanguageInfo::English()));
}

void LanguageService::SetLanguage(const LanguageInfo& language) {
    if (std::find(languages_.begin(), languages_.end(), language) == languages_.end())
        engine::Log::Error("Invalid Language " + language.ToString());
    language_ = language;
    ReadLanguageFiles();
}

void LanguageService::ReadLanguageFiles() {
    strings_.clear();
    stringsByFile_.clear();
    files_.clear();

    const std::string folder = "Localization/" + language_.Name + "/";
    std::vector<std::pair<std::string, std::string>> texts;
    if (!language_.Name.empty() && assets_.Exists(folder)) texts = assets_.TextsIn(folder);
    if (texts.empty()) {
        engine::Log::Error("Localization Files Not Found : " + language_.Name);
        return;
    }

    for (const auto& [file, text] : texts) {
        std::optional<engine::JsonValue> json = engine::ParseJson(text);
        if (!json || !json->is_object()) {
            engine::Log::Error("Localization file " + folder + file + " is not a JSON object; skipped");
            continue;
        }
        files_.push_back(file);
        Table& own = stringsByFile_[file];
        for (const auto& [key, value] : json->items()) {
            if (!value.is_string()) {
                engine::Log::Warning("Localization file " + folder + file + ": '" + key + "' is not a text; skipped");
                continue;
            }
            const std::string& str = value.get_ref<const std::string&>();
            own[key] = str;
            if (strings_.contains(key)) engine::Log::Warning("Duplicate string : " + file + " : " + key);
            else strings_.emplace(key, str);
        }
    }
}

std::string LanguageService::GetStringByKey(std::string_view key, std::string_view fallback) const {
    if (auto it = strings_.find(key); it != strings_.end()) return it->second;
    engine::Log::Warning("Localization Key Not Found " + language_.Name + " : " + std::string(key) + " ");
    return std::string(fallback);
}

std::string LanguageService::GetFromFile(std::string_view groupId, std::string_view key,
                                         std::string_view fallback) const {
    auto file = stringsByFile_.find(groupId);
    if (file == stringsByFile_.end()) {
        engine::Log::Warning("Localization File Not Found : " + std::string(groupId));
        return std::string(fallback);
    }
    if (auto it = file->second.find(key); it != file->second.end()) return it->second;
    engine::Log::Warning("Localization Key Not Found : " + std::string(key) + " fallback : " + std::string(fallback));
    return std::string(fallback);
}

void LanguageService::UpdateText(engine::Text* textObject, std::string_view key,
                                 const std::vector<std::string>& values) const {
    if (!textObject) return;
    textObject->text = FormatPasses(GetStringByKey(key, textObject->text), values);
}

std::string LanguageService::FormatPasses(std::string_view text, const std::vector<std::string>& values) {
    // Segments of the text so far; inserted values are marked so later passes leave them alone.
    struct Segment {
        std::string text;
        bool inserted;
    };
    std::vector<Segment> segments{{std::string(text), false}};
    for (const std::string& value : values) {
        std::vector<Segment> next;
        for (Segment& seg : segments) {
            if (seg.inserted) {
                next.push_back(std::move(seg));
                continue;
            }
            std::string literal;
            const std::string& s = seg.text;
            for (std::size_t i = 0; i < s.size();) {
                if (s.compare(i, 2, "{{") == 0 || s.compare(i, 2, "}}") == 0) {
                    literal += s[i];
                    i += 2;
                } else if (s.compare(i, 3, "{0}") == 0) {
                    next.push_back({std::move(literal), false});
                    literal.clear();
                    next.push_back({value, true});
                    i += 3;
                } else {
                    literal += s[i++];
                }
            }
            next.push_back({std::move(literal), false});
        }
        segments = std::move(next);
    }
    std::string out;
    for (const Segment& seg : segments) out += seg.text;
    return out;
}
