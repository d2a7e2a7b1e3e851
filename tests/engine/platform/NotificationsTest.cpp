#include "TempDir.h"

#include "platform/DesktopNotifier.h"
#include "platform/LocalNotifications.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace engine;

namespace {

constexpr std::int64_t DAY = 24 * 3600;
constexpr std::int64_t T0 = 1700000000;

struct Recorder {
    std::vector<Notification> shown;
    std::vector<int> importance;
    LocalNotifications::Presenter Presenter() {
        return [this](const Notification& n, const NotificationChannel* c) {
            shown.push_back(n);
            importance.push_back(c ? c->importance : -1);
        };
    }
};

Notification Reminder(std::int64_t fireTime, std::int64_t repeat) {
    return {"Training", "Time to train: 3 days", "notify_icon_small", "default_channel", fireTime, repeat};
}

TEST(LocalNotifications, SchedulesSurviveARestartAndRepeat) {
    TempDir dir;
    Recorder recorder;
    {
        LocalNotifications store(dir / "notifications.json", recorder.Presenter());
        store.RegisterChannel("default_channel", "Default Channel", "Generic notifications", 4);
        store.Schedule(Reminder(T0 + 3 * DAY, 3 * DAY));
        store.Schedule(Reminder(T0 + DAY, 0));
    }
    LocalNotifications store(dir / "notifications.json", recorder.Presenter());
    ASSERT_EQ(store.Pending().size(), 2u);
    ASSERT_EQ(store.Channels().size(), 1u);
    EXPECT_EQ(store.Channels()[0].importance, 4);

    store.Poll(T0 + DAY - 1);
    EXPECT_TRUE(recorder.shown.empty());
    store.Poll(T0 + DAY); // the one-shot fires and goes
    ASSERT_EQ(recorder.shown.size(), 1u);
    EXPECT_EQ(recorder.shown[0].repeatSeconds, 0);
    EXPECT_EQ(recorder.importance[0], 4);
    EXPECT_EQ(store.Pending().size(), 1u);

    store.Poll(T0 + 3 * DAY); // the repeating one fires and moves on by its interval
    ASSERT_EQ(recorder.shown.size(), 2u);
    EXPECT_EQ(store.Pending()[0].notification.fireTime, T0 + 6 * DAY);

    store.Poll(T0 + 20 * DAY); // several periods missed: shown once, next time after now
    EXPECT_EQ(recorder.shown.size(), 3u);
    EXPECT_EQ(store.Pending()[0].notification.fireTime, T0 + 21 * DAY);

    LocalNotifications reopened(dir / "notifications.json", recorder.Presenter());
    ASSERT_EQ(reopened.Pending().size(), 1u);
    EXPECT_EQ(reopened.Pending()[0].notification.fireTime, T0 + 21 * DAY);
    EXPECT_EQ(reopened.Pending()[0].notification.text, "Time to train: 3 days");
    reopened.CancelAll();
    EXPECT_TRUE(LocalNotifications(dir / "notifications.json", {}).Pending().empty());
}

TEST(LocalNotifications, ADamagedScheduleIsMovedAside) {
    TempDir dir;
    std::ofstream(dir / "notifications.json") << "[1, 2";
    LocalNotifications store(dir / "notifications.json", {});
    EXPECT_TRUE(store.Pending().empty());
    EXPECT_TRUE(std::filesystem::exists(dir / "notifications.json.unreadable"));
    store.Schedule(Reminder(T0, 0));
    EXPECT_EQ(LocalNotifications(dir / "notifications.json", {}).Pending().size(), 1u);
}

TEST(DesktopNotifier, TextsStaySingleArguments) {
    Notification n = Reminder(T0, 0);
    n.title = "--help";
    n.text = "it's \\ here";
    auto args = DesktopNotifier::NotifySendArgs(n, nullptr, "App");
    ASSERT_GE(args.size(), 3u);
    EXPECT_EQ(args[args.size() - 3], "--"); // options end before the texts
    EXPECT_EQ(args[args.size() - 2], "--help");
    EXPECT_EQ(args.back(), "it's \\ here");

    struct Case {
        const char* text;
        const char* literal;
    };
    const Case cases[] = {{"plain", "'plain'"}, {"it's", "'it\\'s'"}, {"a\\b", "'a\\\\b'"}, {"", "''"}};
    for (const auto& c : cases) EXPECT_EQ(DesktopNotifier::GVariantString(c.text), c.literal) << c.text;
}

} // namespace
