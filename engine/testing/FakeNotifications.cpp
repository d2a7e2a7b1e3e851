#include "testing/FakeNotifications.h"

namespace engine {

FakeNotifications::FakeNotifications()
    : inner_({}, [this](const Notification& n, const NotificationChannel*) { shown_.push_back(n); }) {}

void FakeNotifications::RegisterChannel(const std::string& id, const std::string& name, const std::string& description,
                                        int importance) {
    ++registerCount_;
    inner_.RegisterChannel(id, name, description, importance);
}

void FakeNotifications::CancelAll() {
    ++cancelAllCount_;
    inner_.CancelAll();
}

int FakeNotifications::Schedule(const Notification& notification) {
    scheduled_.push_back(notification);
    return inner_.Schedule(notification);
}

} // namespace engine
