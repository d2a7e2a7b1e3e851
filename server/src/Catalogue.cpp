#include "Catalogue.h"

#include "FieldReader.h"

#include <sodium.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace train {

namespace {

bool IsLanguageObject(const Json& value) {
    if (!value.is_object() || value.empty()) return false;
    for (auto it = value.begin(); it != value.end(); ++it) {
        if (it.key() != "zh-TW" && it.key() != "en") return false;
    }
    return true;
}

std::string ShortDigest(const std::string& text) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    char hex[13];
    sodium_bin2hex(hex, sizeof hex, digest, 6);
    return std::string(hex);
}

/// The app reads these as JSON texts; the files may hold them as JSON values.
Json AsJsonText(const Json& value) {
    if (value.is_string() || value.is_null()) return value;
    return DumpJson(value);
}

/// "extra" and "data" may be JSON texts with escaped quotes, as the app accepts them.
Json ParseEmbedded(const Json& value) {
    if (value.is_object() || value.is_array()) return value;
    if (!value.is_string()) return Json();
    std::string text = value.get<std::string>();
    for (size_t at = 0; (at = text.find("\\\"", at)) != std::string::npos;) text.replace(at, 2, "\"");
    return ParseJson(text);
}

bool IsSafeSegment(const std::string& segment) {
    if (segment.empty() || segment[0] == '.') return false;
    return std::all_of(segment.begin(), segment.end(),
                       [](unsigned char c) { return std::isalnum(c) || c == '.' || c == '_' || c == '-'; });
}

} // namespace

std::vector<std::string> CatalogueGame::BlockNames(Language language) const {
    std::vector<std::string> names;
    const Json& e = Extra(language);
    auto level = e.find("level");
    if (level == e.end() || !level->is_object()) return names;
    for (auto it = level->begin(); it != level->end(); ++it) names.push_back(it.key());
    return names;
}

Json Catalogue::ResolveLanguage(const Json& value, Language language) {
    if (IsLanguageObject(value)) {
        std::string tag(LanguageTag(language));
        auto it = value.find(tag);
        if (it == value.end()) it = value.begin(); // the other language rather than nothing
        return ResolveLanguage(*it, language);
    }
    if (value.is_object()) {
        Json out = Json::object();
        for (auto it = value.begin(); it != value.end(); ++it) out[it.key()] = ResolveLanguage(it.value(), language);
        return out;
    }
    if (value.is_array()) {
        Json out = Json::array();
        for (const auto& element : value) out.push_back(ResolveLanguage(element, language));
        return out;
    }
    return value;
}

Json Catalogue::ReadJson(const std::string& file) {
    std::ifstream in(folder_ + "/" + file, std::ios::binary);
    if (!in) {
        warnings_.push_back(file + ": missing; serving none");
        return Json();
    }
    std::stringstream text;
    text << in.rdbuf();
    Json parsed = ParseJson(text.str());
    if (parsed.is_discarded()) {
        warnings_.push_back(file + ": not valid JSON; serving none");
        return Json();
    }
    return parsed;
}

Catalogue Catalogue::Load(const std::string& folder) {
    Catalogue catalogue;
    catalogue.folder_ = folder;
    Json games = catalogue.ReadJson("games.json");
    Json extras = catalogue.ReadJson("game_extras.json");
    Json slogans = catalogue.ReadJson("slogans.json");
    Json systems = catalogue.ReadJson("systems.json");
    Json news = catalogue.ReadJson("news.json");
    if (!games.is_null() && !games.is_array()) {
        catalogue.warnings_.push_back("games.json: not an array; serving none");
        games = Json();
    }
    if (!extras.is_null() && !extras.is_array()) {
        catalogue.warnings_.push_back("game_extras.json: not an array; serving none");
        extras = Json();
    }

    if (games.is_array()) {
        for (const auto& entry : games) {
            if (!entry.is_object()) continue;
            auto index = entry.contains("index") ? JsonInteger(entry["index"]) : std::nullopt;
            if (!index) {
                catalogue.warnings_.push_back("games.json: an entry without a numeric index is skipped");
                continue;
            }
            CatalogueGame game;
            game.index = static_cast<int>(*index);
            if (auto group = entry.contains("group_index") ? JsonInteger(entry["group_index"]) : std::nullopt) {
                game.groupIndex = static_cast<int>(*group);
            }
            if (auto status = entry.contains("status") ? JsonInteger(entry["status"]) : std::nullopt) {
                game.status = static_cast<int>(*status);
            }
            if (entry.contains("level") && entry["level"].is_string()) {
                const std::string rule = entry["level"].get<std::string>();
                std::string count = rule.substr(rule.find(',') == std::string::npos ? 0 : rule.find(',') + 1);
                game.hasLevels = std::atoi(count.c_str()) > 0;
            }
            if (auto rule = entry.find("first_response"); rule != entry.end()) {
                if (*rule == "success") {
                    game.firstResponse = FirstResponse::Success;
                } else if (*rule != "count") {
                    catalogue.warnings_.push_back("games.json: game " + std::to_string(game.index) +
                                                  " has a \"first_response\" other than \"count\" or \"success\"");
                }
            }
            if (entry.contains("extra")) {
                for (Language language : {Language::Chinese, Language::English}) {
                    Json extra = ParseEmbedded(ResolveLanguage(entry["extra"], language));
                    if (extra.is_object()) {
                        game.extra[Slot(language)] = extra;
                    } else if (language == Language::Chinese) {
                        catalogue.warnings_.push_back("games.json: game " + std::to_string(game.index) +
                                                      " has an \"extra\" that is not a JSON object");
                    }
                }
            }
            if (catalogue.games_.count(game.index)) {
                catalogue.warnings_.push_back("games.json: game index " + std::to_string(game.index) +
                                              " appears twice; the last entry is used");
            }
            catalogue.games_[game.index] = std::move(game);
        }
    }

    std::vector<Json> newsItems;
    for (Language language : {Language::Chinese, Language::English}) {
        Localised& l = catalogue.perLanguage_[Slot(language)];
        std::string tag(LanguageTag(language));
        if (games.is_array()) {
            for (const auto& entry : games) {
                if (!entry.is_object()) continue;
                Json resolved = ResolveLanguage(entry, language);
                if (resolved.contains("extra")) resolved["extra"] = AsJsonText(resolved["extra"]);
                resolved.erase("first_response"); // the server's own scoring rule
                l.games.push_back(std::move(resolved));
            }
        }
        if (extras.is_array()) {
            for (const auto& entry : extras) {
                if (!entry.is_object()) continue;
                Json resolved = ResolveLanguage(entry, language);
                if (resolved.contains("data")) resolved["data"] = AsJsonText(resolved["data"]);
                l.extras.push_back(std::move(resolved));
            }
        }
        if (slogans.is_object() || slogans.is_array()) {
            Json resolved = ResolveLanguage(slogans, language);
            if (resolved.is_array()) {
                for (const auto& s : resolved) {
                    if (s.is_string()) l.slogans.push_back(s);
                }
            }
        }
        if (systems.is_array()) {
            std::vector<std::string> seen;
            for (const auto& entry : systems) {
                Json resolved = ResolveLanguage(entry, language);
                if (!resolved.is_object() || !resolved.contains("key") || !resolved["key"].is_string()) continue;
                std::string key = resolved["key"].get<std::string>();
                // The app fails on a repeated key, so only the first one is sent.
                if (std::find(seen.begin(), seen.end(), key) != seen.end()) {
                    if (language == Language::Chinese)
                        catalogue.warnings_.push_back("systems.json: key '" + key + "' repeats");
                    continue;
                }
                seen.push_back(key);
                const Json& value = resolved.contains("value") ? resolved["value"] : Json("");
                Json item = Json::object();
                item["key"] = key;
                item["value"] = value.is_string() ? value.get<std::string>() : (value.is_null() ? "" : DumpJson(value));
                l.systems.push_back(std::move(item));
            }
        }
        if (news.is_array()) {
            std::vector<Json> items;
            for (const auto& entry : news) {
                Json resolved = ResolveLanguage(entry, language);
                if (!resolved.is_object()) continue;
                items.push_back(std::move(resolved));
            }
            std::stable_sort(items.begin(), items.end(), [](const Json& a, const Json& b) {
                return a.value("create_time", std::string()) > b.value("create_time", std::string());
            });
            for (const auto& item : items) {
                Json out = Json::object();
                out["create_time"] = item.value("create_time", std::string());
                out["content"] = item.contains("content") && item["content"].is_string() ? item["content"] : Json("");
                bool popUp = item.contains("type") && JsonInteger(item["type"]).value_or(0) == 1;
                if (popUp) l.newsPopUps.push_back(out);
                l.newsAll.push_back(std::move(out));
            }
        }
        l.gamesVersion = "games-" + tag + "-" + ShortDigest(DumpJson(l.games));
        l.extrasVersion = "extras-" + tag + "-" + ShortDigest(DumpJson(l.extras));
        l.slogansVersion = "slogans-" + tag + "-" + ShortDigest(DumpJson(l.slogans));
    }
    return catalogue;
}

const Json& Catalogue::News(Language language, bool popUps) const {
    const Localised& l = perLanguage_[Slot(language)];
    return popUps ? l.newsPopUps : l.newsAll;
}

const CatalogueGame* Catalogue::Game(int index) const {
    auto it = games_.find(index);
    return it == games_.end() ? nullptr : &it->second;
}

int Catalogue::GameCount() const {
    int count = 26;
    if (!games_.empty()) count = std::max(count, games_.rbegin()->first + 1);
    return count;
}

Result<std::string> Catalogue::ReadFile(const std::string& name) const {
    if (name.empty() || name.size() > 255) return Result<std::string>::Failure("bad file name");
    std::stringstream segments(name);
    std::string segment;
    while (std::getline(segments, segment, '/')) {
        if (!IsSafeSegment(segment)) return Result<std::string>::Failure("bad file name");
    }
    if (name.back() == '/') return Result<std::string>::Failure("bad file name");
    const std::string path = folder_ + "/files/" + name;
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return Result<std::string>::Failure("no such file");
    std::ifstream in(path, std::ios::binary);
    if (!in) return Result<std::string>::Failure("no such file");
    std::stringstream bytes;
    bytes << in.rdbuf();
    if (in.bad()) return Result<std::string>::Failure("cannot read file");
    return bytes.str();
}

std::string Catalogue::ContentType(const std::string& name) {
    auto dot = name.rfind('.');
    std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (ext == "png") return "image/png";
    if (ext == "jpg" || ext == "jpeg") return "image/jpeg";
    if (ext == "svg") return "image/svg+xml";
    if (ext == "ogg") return "audio/ogg";
    if (ext == "wav") return "audio/wav";
    if (ext == "mp3") return "audio/mpeg";
    if (ext == "json") return "application/json";
    return "application/octet-stream";
}

} // namespace train
