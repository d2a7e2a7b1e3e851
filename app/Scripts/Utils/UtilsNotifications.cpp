/*
 * Schedules the reminder so that repeated calls move it instead of adding another:
 * SendRepeatingNotification reads the interval, makes sure the channel exists, cancels what is
 * pending and schedules anew. The channel id in the engine's services records that registration is
 * done. Fire times are counted from Now(), whose source can be replaced under a lock.
 */
#include "Scripts/Utils/Utils.h"

#include "Language/LanguageService.h"
#include "Scripts/Utils/Lang.h"
#include "Scripts/Utils/SystemManager.h"
#include "platform/Device.h"
#include "platform/Notifications.h"

// The training reminder: its channel, its schedule, and the clock it is scheduled by.

namespace {

std::mutex nowSourceLock;
std::function<std::int64_t()> nowSource;

} // namespace

// [SECTION] reminder notification

void Utils::RegisterNotificationChannel(const std::string& id) {
    if (!Hand().channelId.empty()) return;
    engine::Notifications& notifications = engine::Notifications::Current();
    notifications.CancelAll();
    notifications.RegisterChannel(id, CHANNEL_NAME, CHANNEL_DESCRIPTION, CHANNEL_IMPORTANCE_HIGH);
    Hand().channelId = id;
}

void Utils::SendRepeatingNotification() {
    SystemManager* system = SystemManager::Instance();
    const int days = system ? system->GetInt(NOTIFICATION_DAYS_KEY, 0) : 0;
    engine::Notifications& notifications = engine::Notifications::Current();
    // Without a SystemManager the interval is 0, so pending reminders are cancelled in that case
    // too.
    if (days < 1) {
        notifications.CancelAll();
        return;
    }
    RegisterNotificationChannel(CHANNEL_ID);
    engine::Notification reminder;
    reminder.title = engine::Device::Current().ProductName();
    reminder.text = LanguageService::FormatPasses(Lang::getString("notification"), {std::to_string(days)});
    reminder.smallIcon = notificationIcon;
    reminder.channelId = CHANNEL_ID;
    // Widened before multiplying, as a 32-bit product would overflow from 24856 days. Three days
    // give 259200 seconds.
    reminder.repeatSeconds = std::int64_t(days) * SECONDS_PER_DAY;
    reminder.fireTime = Now() + reminder.repeatSeconds;
    notifications.CancelAll();
    notifications.Schedule(reminder);
}

void Utils::StopNotification() { engine::Notifications::Current().CancelAll(); }

std::int64_t Utils::Now() {
    {
        std::lock_guard lock(nowSourceLock);
        // Runs with the lock held, so a source must not call Now() or SetNowSource() itself.
        if (nowSource) return nowSource();
    }
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void Utils::SetNowSource(std::function<std::int64_t()> source) {
    std::lock_guard lock(nowSourceLock);
    nowSource = std::move(source);
}
