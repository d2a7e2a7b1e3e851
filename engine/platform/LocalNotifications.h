#pragma once
// Notifications kept in a JSON file (written atomically on every change) and shown through a
// presenter when due. An empty file path keeps them in memory only.
#include "platform/Notifications.h"

#include <filesystem>
#include <functional>

namespace engine {

class LocalNotifications final : public Notifications {
public:
    /// Shows one notification; `channel` is nullptr when its channel was never registered.
    using Presenter = std::function<void(const Notification& notification, const NotificationChannel* channel)>;

    /// Loads the schedules saved in `file` (a damaged file is moved aside and the store starts empty).
    LocalNotifications(std::filesystem::path file, Presenter presenter);

    void RegisterChannel(const std::string& id, const std::string& name, const std::string& description,
                         int importance) override;
    void CancelAll() override;
    int Schedule(const Notification& notification) override;
    std::vector<ScheduledNotification> Pending() const override { return scheduled_; }
    std::vector<NotificationChannel> Channels() const override { return channels_; }
    void Poll(std::int64_t now) override;

private:
    void Load();
    void Save() const;
    const NotificationChannel* FindChannel(const std::string& id) const;

    std::filesystem::path file_;
    Presenter presenter_;
    std::vector<NotificationChannel> channels_;
    std::vector<ScheduledNotification> scheduled_;
    int nextId_ = 1;
};

} // namespace engine
