/*
 * Keeps channels and pending notifications in two vectors and mirrors both to one JSON file. The
 * constructor loads that file, and later changes rewrite it whole through Save. Poll picks the due
 * entries, updates and saves the list, and only then hands copies to the presenter, so a presenter
 * may call back into the store. Nothing here locks, so calls must stay on one thread.
 */
#include "platform/LocalNotifications.h"

#include "core/Json.h"
#include "core/Log.h"
#include "platform/Files.h"

#include <optional>

namespace engine {
namespace {

constexpr int FILE_VERSION = 1;

JsonValue ToJson(const ScheduledNotification& s) {
    const Notification& n = s.notification;
    return JsonValue{{"id", s.id},
                     {"title", n.title},
                     {"text", n.text},
                     {"smallIcon", n.smallIcon},
                     {"channelId", n.channelId},
                     {"fireTime", n.fireTime},
                     {"repeatSeconds", n.repeatSeconds}};
}

// A missing key or a value that is not an integer reads as 0, which for repeatSeconds means the
// notification fires once.
std::int64_t JsonInt64(const JsonValue& obj, const char* key) {
    auto it = obj.find(key);
    return it != obj.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
}

} // namespace

LocalNotifications::LocalNotifications(std::filesystem::path file, Presenter presenter)
    : file_(std::move(file)), presenter_(std::move(presenter)) {
    Load();
}

void LocalNotifications::Load() {
    if (file_.empty() || !Files::Exists(file_)) return;
    FileBytes read = Files::ReadAllBytes(file_);
    auto json = read.ok
                    ? ParseJson(std::string_view(reinterpret_cast<const char*>(read.bytes.data()), read.bytes.size()))
                    : std::nullopt;
    // A failed read, invalid JSON and a root that is not an object all end here. Moving the file
    // away keeps its contents from being overwritten by the next Save.
    if (!json || !json->is_object()) {
        std::filesystem::path aside = file_;
        aside += ".unreadable";
        std::error_code ec;
        std::filesystem::rename(file_, aside, ec);
        Log::Error("Notification schedule '" + file_.string() + "' is not readable; moved to '" + aside.string() + "'");
        return;
    }
    // Ids start at 1, even when the stored counter is missing, zero or negative.
    nextId_ = std::max(1, JsonInt(*json, "nextId", 1));
    if (auto it = json->find("channels"); it != json->end() && it->is_array())
        for (const auto& c : *it)
            if (c.is_object())
                channels_.push_back({JsonString(c, "id"), JsonString(c, "name"), JsonString(c, "description"),
                                     JsonInt(c, "importance", 3)});
    if (auto it = json->find("scheduled"); it != json->end() && it->is_array())
        for (const auto& s : *it) {
            if (!s.is_object()) continue;
            ScheduledNotification entry{JsonInt(s, "id"),
                                        {JsonString(s, "title"), JsonString(s, "text"), JsonString(s, "smallIcon"),
                                         JsonString(s, "channelId"), JsonInt64(s, "fireTime"),
                                         JsonInt64(s, "repeatSeconds")}};
            // Keeps new ids above every loaded one, whatever the stored counter says: a counter of
            // 3 with a saved entry of id 7 gives 8.
            nextId_ = std::max(nextId_, entry.id + 1);
            scheduled_.push_back(std::move(entry));
        }
}

// Writes the full state each time. A failure is only logged and the change stays in memory, so the
// next successful save includes it.
void LocalNotifications::Save() const {
    if (file_.empty()) return;
    JsonValue channels = JsonValue::array();
    for (const auto& c : channels_)
        channels.push_back(
            {{"id", c.id}, {"name", c.name}, {"description", c.description}, {"importance", c.importance}});
    JsonValue scheduled = JsonValue::array();
    for (const auto& s : scheduled_) scheduled.push_back(ToJson(s));
    JsonValue json{{"version", FILE_VERSION}, {"nextId", nextId_}, {"channels", channels}, {"scheduled", scheduled}};
    // WriteAllText needs an existing parent folder, so it is created first.
    if (auto made = Files::CreateDir(file_.parent_path()); !made) {
        Log::Error("Notification schedule not saved: " + made.error);
        return;
    }
    if (auto written = Files::WriteAllText(file_, json.dump()); !written)
        Log::Error("Notification schedule not saved: " + written.error);
}

// The pointer leads into channels_ and can dangle once RegisterChannel adds an element.
const NotificationChannel* LocalNotifications::FindChannel(const std::string& id) const {
    for (const auto& c : channels_)
        if (c.id == id) return &c;
    return nullptr;
}

void LocalNotifications::RegisterChannel(const std::string& id, const std::string& name, const std::string& description,
                                         int importance) {
    NotificationChannel channel{id, name, description, importance};
    for (auto& c : channels_)
        if (c.id == id) {
            // Overwriting in place keeps ids unique and the channel's position unchanged.
            c = channel;
            Save();
            return;
        }
    channels_.push_back(std::move(channel));
    Save();
}

void LocalNotifications::CancelAll() {
    if (scheduled_.empty()) return;
    scheduled_.clear();
    Save();
}

int LocalNotifications::Schedule(const Notification& notification) {
    Notification n = notification;
    // A negative interval becomes 0, so Poll treats the notification as firing once.
    if (n.repeatSeconds < 0) n.repeatSeconds = 0;
    // The counter moves before Save, so the file already holds the next id and a restart does not
    // reuse this one, even after the entry has fired.
    int id = nextId_++;
    scheduled_.push_back({id, std::move(n)});
    Save();
    return id;
}

void LocalNotifications::Poll(std::int64_t now) {
    bool changed = false;
    std::vector<Notification> due;
    for (auto it = scheduled_.begin(); it != scheduled_.end();) {
        Notification& n = it->notification;
        if (n.fireTime > now) {
            ++it;
            continue;
        }
        // Copied before fireTime moves on, so the presenter sees the time that was due.
        due.push_back(n);
        changed = true;
        if (n.repeatSeconds > 0) {
            // Jumps past all missed periods in one step and lands strictly after now. With
            // fireTime 100, repeatSeconds 60 and now 250, 150 / 60 + 1 = 3 periods give 280; with
            // now exactly 100, one period gives 160.
            n.fireTime += ((now - n.fireTime) / n.repeatSeconds + 1) * n.repeatSeconds;
            ++it;
        } else {
            it = scheduled_.erase(it);
        }
    }
    if (!changed) return;
    Save(); // before showing, so a crash in a presenter cannot show the same notification twice
    // Without a presenter, due entries are still removed or moved on, and saved.
    if (!presenter_) return;
    for (const auto& n : due) {
        // Holds a copy of the channel, because a presenter that registers channels could
        // reallocate channels_ under a pointer.
        std::optional<NotificationChannel> channel;
        if (const NotificationChannel* c = FindChannel(n.channelId)) channel = *c;
        Guard("Notification presenter", [&] { presenter_(n, channel ? &*channel : nullptr); });
    }
}

} // namespace engine
