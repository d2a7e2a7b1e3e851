#include "Scripts/CatalogueSync.h"

#include "Scripts/Define.h"
#include "Scripts/Game/GameData.h"
#include "Scripts/LoadingPanel.h"
#include "Scripts/MessagePanel.h"
#include "Scripts/Network/Restful.h"
#include "Scripts/Utils/Lang.h"
#include "Scripts/Utils/SystemManager.h"
#include "Scripts/Utils/Utils.h"
#include "core/Log.h"
#include "platform/Device.h"
#include "platform/Files.h"
#include "platform/Settings.h"

namespace {

using engine::JsonValue;

/// The array under `key` when the answer carries one.
const JsonValue* ArrayField(const JsonValue& response, const char* key) {
    auto it = response.find(key);
    return it != response.end() && it->is_array() ? &*it : nullptr;
}

/// A string as it is; any other value as its JSON text.
std::string TextOf(const JsonValue& value) { return value.is_string() ? value.get<std::string>() : value.dump(); }

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

} // namespace

std::shared_ptr<CatalogueSync> CatalogueSync::Create() { return std::shared_ptr<CatalogueSync>(new CatalogueSync()); }

JsonValue CatalogueSync::BuildRequest() {
    const std::string stored = engine::Settings::Current().GetString(Define::PP_DataVersion, "");
    JsonValue versions = JsonValue::array();
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = stored.find(',', start);
        versions.push_back(stored.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    JsonValue body = JsonValue::object();
    body["version"] = "";
    body["data_versions"] = std::move(versions);
    return body;
}

void CatalogueSync::Run(Step onSignInStep, Step onFailed) {
    onSignInStep_ = std::move(onSignInStep);
    onFailed_ = std::move(onFailed);
    Restful* restful = Restful::Instance();
    if (!restful) {
        engine::Log::Error("[CatalogueSync] No REST client; the catalogue cannot be fetched");
        return;
    }
    restful->RequestAsync(Define::API_Update, BuildRequest(),
                          [self = shared_from_this()](JsonValue result) { self->HandleResponse(result); });
}

void CatalogueSync::StopWithMessage(const std::string& text) {
    LoadingPanel::Close();
    MessagePanel::ShowMessage(text, [] { engine::Device::Current().Quit(); });
}

JsonValue CatalogueSync::CachedArray(const char* key) {
    const std::string text = engine::Settings::Current().GetString(key, "");
    if (text.empty()) return nullptr;
    std::optional<JsonValue> parsed = engine::ParseJson(text);
    if (!parsed || !parsed->is_array()) {
        engine::Log::Warning(std::string("[CatalogueSync] The stored \"") + key + "\" is not a JSON array; ignored");
        return nullptr;
    }
    if (parsed->empty()) return nullptr;
    return std::move(*parsed);
}

void CatalogueSync::HandleResponse(const JsonValue& response) {
    engine::Settings& settings = engine::Settings::Current();
    if (!response.is_object() || Restful::IsRefused(response)) {
        if (onFailed_) onFailed_();
        else StopWithMessage(Restful::RefusalMessage(response));
        return;
    }

    std::string versions;
    if (const JsonValue* list = ArrayField(response, "data_versions")) {
        for (std::size_t i = 0; i < list->size(); ++i) versions += (i ? "," : "") + TextOf((*list)[i]);
    }
    settings.SetString(Define::PP_DataVersion, versions);

    JsonValue games;
    bool fresh = false;
    if (const JsonValue* list = ArrayField(response, "games"); list && !list->empty()) {
        games = *list;
        fresh = true;
        settings.SetString(Define::PP_GameData, games.dump());
        settings.SetString(Define::PP_ChallengeIndexs, "");
    } else {
        games = CachedArray(Define::PP_GameData);
    }
    if (games.is_null()) {
        settings.SetString(Define::PP_DataVersion, "");
        StopWithMessage(Lang::getString("crash"));
        return;
    }

    ApplyGames(games, fresh);
    if (fresh) QueueDownloadCheck();
    ApplyExtras(response);
    ApplySlogans(response);
    ApplySystems(response);
    ApplyMenuLinks();

    steps_.push_back([this] {
        if (onSignInStep_) onSignInStep_();
    });
    RunNext();
}

void CatalogueSync::ReloadSlogans(Step onReloaded) {
    Restful* restful = Restful::Instance();
    if (!restful) return;
    restful->RequestAsync(Define::API_Update, BuildRequest(),
                          [language = restful->AcceptLanguage(), onReloaded = std::move(onReloaded)](JsonValue result) {
                              Restful* now = Restful::Instance();
                              SystemManager* system = SystemManager::Instance();
                              if (!result.is_object() || Restful::IsRefused(result) || !ArrayField(result, "slogans") ||
                                  !now || now->AcceptLanguage() != language || !system)
                                  return;
                              system->sloganList.clear();
                              ApplySlogans(result);
                              if (onReloaded) onReloaded();
                          });
}

bool CatalogueSync::CanStartFromCache() {
    const JsonValue games = CachedArray(Define::PP_GameData);
    if (games.is_null()) return false;
    bool any = false;
    for (const JsonValue& entry : games) {
        std::optional<GameData> data = GameData::FromCatalogueEntry(entry);
        if (!data) continue;
        any = true;
        if (data->images)
            for (const std::string& name : *data->images)
                if (!engine::Files::Exists(Utils::DownloadFilePath(name))) return false;
    }
    return any;
}

bool CatalogueSync::StartFromCache() {
    const JsonValue games = CachedArray(Define::PP_GameData);
    if (games.is_null()) return false;
    const JsonValue nothing = JsonValue::object();
    ApplyGames(games, false);
    ApplyExtras(nothing);
    ApplySlogans(nothing);
    ApplyMenuLinks();
    return true;
}

void CatalogueSync::ApplyGames(const JsonValue& games, bool fresh) {
    SystemManager* system = SystemManager::Instance();
    if (!system) return;
    for (const JsonValue& entry : games) {
        std::optional<GameData> data = GameData::FromCatalogueEntry(entry);
        if (!data) continue;
        if (fresh && data->images)
            for (const std::string& name : *data->images) QueueDownload(Define::FILE_URL + name, name);
        system->SetGameData(std::move(*data));
    }
}

void CatalogueSync::ApplyExtras(const JsonValue& response) {
    JsonValue extras;
    if (const JsonValue* received = ArrayField(response, "game_extras")) {
        extras = *received;
        const JsonValue stored = CachedArray(Define::PP_GameExtra);
        if (stored.is_array() && stored.size() == extras.size()) {
            for (std::size_t i = 0; i < extras.size(); ++i)
                if (!extras[i].is_object() || !extras[i].contains("data")) extras[i] = stored[i];
        }
        engine::Settings::Current().SetString(Define::PP_GameExtra, extras.dump());
    } else {
        extras = CachedArray(Define::PP_GameExtra);
    }
    SystemManager* system = SystemManager::Instance();
    if (!system || !extras.is_array()) return;
    for (const JsonValue& entry : extras) {
        if (!entry.is_object() || !entry.contains("data") || entry["data"].is_null()) continue;
        const int index = engine::JsonInt(entry, "index", -1);
        if (!system->gameDataDict.count(index)) {
            engine::Log::Warning("[CatalogueSync] Extra data for game " + std::to_string(index) +
                                 ", which the catalogue lacks; skipped");
            continue;
        }
        GameData data = system->GetGameData(index);
        data.dataJSON = ReplaceAll(TextOf(entry["data"]), "\\\"", "\"");
        system->SetGameData(std::move(data));
    }
}

void CatalogueSync::ApplySlogans(const JsonValue& response) {
    JsonValue slogans;
    if (const JsonValue* received = ArrayField(response, "slogans")) {
        slogans = *received;
        engine::Settings::Current().SetString(Define::PP_SloganData, slogans.dump());
    } else {
        slogans = CachedArray(Define::PP_SloganData);
    }
    SystemManager* system = SystemManager::Instance();
    if (!system || !slogans.is_array()) return;
    for (const JsonValue& slogan : slogans)
        if (slogan.is_string()) system->AddSlogan(slogan.get<std::string>());
}

void CatalogueSync::ApplySystems(const JsonValue& response) {
    const JsonValue* systems = ArrayField(response, "systems");
    SystemManager* system = SystemManager::Instance();
    if (!systems || !system) return;
    for (const JsonValue& entry : *systems) {
        auto key = entry.is_object() ? entry.find("key") : entry.end();
        auto value = entry.is_object() ? entry.find("value") : entry.end();
        if (key == entry.end() || !key->is_string() || value == entry.end() || value->is_null()) {
            engine::Log::Warning("[CatalogueSync] A \"systems\" entry without key or value: " + entry.dump());
            continue;
        }
        system->SetValue(key->get<std::string>(), TextOf(*value));
    }
}

void CatalogueSync::ApplyMenuLinks() {
    SystemManager* system = SystemManager::Instance();
    const bool chinese = engine::Settings::Current().GetString(Define::PP_Language, "Chinese") == "Chinese";
    for (std::size_t i = 0; i < MENU_LINK_COUNT; ++i) {
        const std::string key = std::string("link_") + (chinese ? "tw_" : "en_") + std::to_string(i + 1);
        urls[i] = system ? system->GetValue(key).value_or("") : "";
    }
}

void CatalogueSync::QueueDownload(std::string address, std::string imageName) {
    ++queuedDownloads_;
    steps_.push_back([this, address = std::move(address), imageName = std::move(imageName)] {
        Utils* utils = downloadFailed_ ? nullptr : Utils::Instance();
        if (!utils) {
            downloadFailed_ = true;
            RunNext();
            return;
        }
        utils->DownloadAndSaveImage(address, [self = shared_from_this(), address, imageName](const std::string& error) {
            if (error.empty()) {
                engine::Settings::Current().SetString(Utils::ImageSettingKey(imageName), address);
                ++self->successCount_;
            } else {
                self->downloadFailed_ = true;
            }
            self->RunNext();
        });
    });
}

void CatalogueSync::QueueDownloadCheck() {
    steps_.push_back([this] {
        if (successCount_ != queuedDownloads_) {
            engine::Settings::Current().SetString(Define::PP_DataVersion, "");
            MessagePanel::ShowMessage(Lang::getString(DOWNLOAD_FAILED_KEY));
        }
        RunNext();
    });
}

void CatalogueSync::RunNext() {
    if (nextStep_ >= steps_.size()) return;
    // The step may call RunNext itself (a picture already there), so copy it out first.
    Step step = steps_[nextStep_++];
    step();
}
