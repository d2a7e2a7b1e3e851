/*
 * Gives the process one notification service through a slot that makes its default on first use.
 * That default keeps its schedule in the data folder and shows due notifications on the desktop.
 */
#include "platform/Notifications.h"

#include "platform/DesktopNotifier.h"
#include "platform/Device.h"
#include "platform/LocalNotifications.h"
#include "platform/ServiceSlot.h"

namespace engine {
namespace {

ServiceSlot<Notifications>& Slot() {
    static ServiceSlot<Notifications> slot(
        [](const std::filesystem::path& dir, std::string*) -> std::shared_ptr<Notifications> {
            return std::make_shared<LocalNotifications>(
                dir / "notifications.json", [](const Notification& n, const NotificationChannel* channel) {
                    // The product name is looked up at each showing, not when the service is made.
                    DesktopNotifier::Show(n, channel, Device::Current().ProductName());
                });
        });
    return slot;
}

} // namespace

// The slot owns the service, so do not keep this reference across SetCurrent, ResetCurrent or a
// change of engine.
Notifications& Notifications::Current() { return *Slot().Get(); }
void Notifications::SetCurrent(std::shared_ptr<Notifications> replacement) { Slot().Set(std::move(replacement)); }
void Notifications::ResetCurrent() { Slot().Reset(); }

} // namespace engine
