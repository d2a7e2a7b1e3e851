#pragma once
// Notifications fake for tests: the real scheduling rules kept in memory, with a record of what was
// registered, cancelled and shown.
#include "platform/LocalNotifications.h"

#include <vector>

namespace engine {

class FakeNotifications final : public Notifications {
public:
    FakeNotifications();

    void RegisterChannel(const std::string& id, const std::string& name, const std::string& description,
                         int importance) override;
    void CancelAll() override;
    int Schedule(const Notification& notification) override;
    std::vector<ScheduledNotification> Pending() const override { return inner_.Pending(); }
    std::vector<NotificationChannel> Channels() const override { return inner_.Channels(); }
    void Poll(std::int64_t now) override { inner_.Poll(now); }

    /// Every notification passed to Schedule, in order (also those cancelled since).
    const std::vector<Notification>& Scheduled() const { return scheduled_; }
    /// Every notification shown by Poll, with the time it was due.
    const std::vector<Notification>& Shown() const { return shown_; }
    int CancelAllCount() const { return cancelAllCount_; }
    int RegisterCount() const { return registerCount_; }

private:
    std::vector<Notification> scheduled_, shown_;
    int cancelAllCount_ = 0, registerCount_ = 0;
    LocalNotifications inner_;
};

} // namespace engine
