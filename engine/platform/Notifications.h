#pragma once
// Local notifications: channels, scheduled (optionally repeating) notifications, cancel all.
// Schedules are kept across restarts; Poll(now) shows the ones that are due.
// Implementations: LocalNotifications (persisted, shown on the desktop) and FakeNotifications
// (engine/testing). Main thread.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {

struct NotificationChannel {
    std::string id;
    std::string name;
    std::string description;
    int importance = 3; ///< 0 (none) .. 5 (max); 4 = high
};

struct Notification {
    std::string title{};
    std::string text{};
    std::string smallIcon{};
    std::string channelId{};
    std::int64_t fireTime = 0;      ///< UTC, seconds since the epoch
    std::int64_t repeatSeconds = 0; ///< 0: fires once
};

/// A notification waiting to fire; `id` is unique per store.
struct ScheduledNotification {
    int id = 0;
    Notification notification;
};

class Notifications {
public:
    virtual ~Notifications() = default;

    /// Registers (or updates) a channel; notifications name their channel by id.
    virtual void RegisterChannel(const std::string& id, const std::string& name, const std::string& description,
                                 int importance) = 0;
    /// Removes every pending notification.
    virtual void CancelAll() = 0;
    /// Schedules `notification`; returns its id.
    virtual int Schedule(const Notification& notification) = 0;
    virtual std::vector<ScheduledNotification> Pending() const = 0;
    virtual std::vector<NotificationChannel> Channels() const = 0;
    /// Shows every notification due at `now` (UTC epoch seconds) and moves a repeating one to its
    /// next fire time after `now` (missed repeats are shown once, not once per missed period).
    /// Cheap when nothing is due; call it once per frame or tick.
    virtual void Poll(std::int64_t now) = 0;

    /// The process-wide service: the installed replacement, else the data folder's LocalNotifications.
    static Notifications& Current();
    static void SetCurrent(std::shared_ptr<Notifications> replacement);
    static void ResetCurrent();
};

} // namespace engine
