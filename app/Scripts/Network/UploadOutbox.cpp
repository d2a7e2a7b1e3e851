#include "Scripts/Network/UploadOutbox.h"

#include "engine/core/Log.h"
#include "engine/platform/Settings.h"

#include <set>

namespace {

/// Ids of entries whose request has not been answered yet (in this process).
std::set<int>& OnTheirWay() {
    static std::set<int> ids;
    return ids;
}

bool& Delivering() {
    static bool running = false;
    return running;
}

int IdOf(const engine::JsonValue& entry) {
    auto it = entry.find("id");
    return it != entry.end() && it->is_number_integer() ? it->get<int>() : 0;
}

// Any request the server accepts (at start-up the catalogue and the sign-in among them) sends
// what waits.
const bool DELIVER_ON_SUCCESS = [] {
    Restful::SetSuccessObserver([] { UploadOutbox::Deliver(); });
    return true;
}();

} // namespace

engine::JsonValue UploadOutbox::Entries() {
    engine::Settings& settings = engine::Settings::Current();
    const std::string text = settings.GetString(PP_UploadOutbox);
    if (text.empty()) return engine::JsonValue::array();
    std::optional<engine::JsonValue> parsed = engine::ParseJson(text);
    if (parsed && parsed->is_array()) {
        engine::JsonValue entries = engine::JsonValue::array();
        for (auto& entry : *parsed)
            if (entry.is_object() && IdOf(entry) > 0 && entry.contains("url") && entry["url"].is_string())
                entries.push_back(entry);
        return entries;
    }
    // Keep the unreadable text where nothing overwrites it, so a later fix can still recover it.
    engine::Log::Error(std::string("[UploadOutbox] The stored outbox '") + PP_UploadOutbox +
                       "' is not a JSON array; it is kept under '" + PP_UploadOutboxUnreadable + "'");
    settings.SetString(PP_UploadOutboxUnreadable, settings.GetString(PP_UploadOutboxUnreadable) + text);
    settings.Delete(PP_UploadOutbox);
    settings.Flush();
    return engine::JsonValue::array();
}

void UploadOutbox::Store(const engine::JsonValue& entries) {
    engine::Settings& settings = engine::Settings::Current();
    if (entries.empty())
        settings.Delete(PP_UploadOutbox);
    else if (!settings.SetString(PP_UploadOutbox, entries.dump()))
        engine::Log::Error("[UploadOutbox] The outbox could not be stored");
    settings.Flush();
}

int UploadOutbox::Add(const std::string& url, const engine::JsonValue& body) {
    engine::JsonValue entries = Entries();
    int id = 1;
    for (const auto& entry : entries)
        id = std::max(id, IdOf(entry) + 1);
    entries.push_back({{"id", id}, {"url", url}, {"body", body}});
    Store(entries);
    return id;
}

void UploadOutbox::Remove(int id) {
    engine::JsonValue entries = Entries();
    engine::JsonValue kept = engine::JsonValue::array();
    for (auto& entry : entries)
        if (IdOf(entry) != id) kept.push_back(std::move(entry));
    Store(kept);
}

bool UploadOutbox::IsFailure(const engine::JsonValue& result) {
    if (!result.is_object()) return true;
    auto it = result.find("errcode");
    if (it == result.end() || it->is_null()) return false;
    if (it->is_number()) return it->get<double>() > 0;
    if (it->is_string()) {
        std::optional<engine::JsonValue> parsed = engine::ParseJson(it->get<std::string>());
        return parsed && parsed->is_number() && parsed->get<double>() > 0;
    }
    return false;
}

void UploadOutbox::Send(const std::string& url, engine::JsonValue body, RestfulHandler handler) {
    const int id = Add(url, body);
    OnTheirWay().insert(id);
    Restful::Instance()->RequestAsync(url, std::move(body),
                                      [id, handler = std::move(handler)](engine::JsonValue result) {
                                          OnTheirWay().erase(id);
                                          const bool failed = IsFailure(result);
                                          if (!failed) Remove(id);
                                          if (handler) handler(result);
                                          if (!failed) Deliver();
                                      });
}

void UploadOutbox::Deliver() {
    if (Delivering()) return;
    engine::JsonValue entries = Entries();
    for (auto& entry : entries) {
        const int id = IdOf(entry);
        if (OnTheirWay().count(id)) continue;
        Delivering() = true;
        OnTheirWay().insert(id);
        const std::string url = entry["url"].get<std::string>();
        engine::JsonValue body = entry.contains("body") ? entry["body"] : engine::JsonValue();
        Restful::Instance()->RequestAsync(url, std::move(body), [id](engine::JsonValue result) {
            OnTheirWay().erase(id);
            Delivering() = false;
            if (IsFailure(result)) {
                engine::Log::Warning("[UploadOutbox] A stored upload failed again; it stays for a later try");
                return;
            }
            Remove(id);
            Deliver();
        });
        return;
    }
}

void UploadOutbox::ResetForTests() {
    OnTheirWay().clear();
    Delivering() = false;
}
