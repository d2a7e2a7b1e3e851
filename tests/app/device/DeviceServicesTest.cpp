/*
 * Checks how the app deals with the device beneath it: reminders, network families, display
 * settings, the back key and permissions. Tests set up a fake platform service, call the app's
 * static helpers or step frames, then read back what the fake recorded. Reminder times come from a
 * clock the fixture owns, so days pass by assigning a number. One test swaps in a device whose
 * lookup blocks on a condition variable, and it has to release that lookup and put the fake back
 * before it ends.
 */
#include "app/downloads/AppServicesFixture.h"

#include "Scripts/Utils/ActionManager.h"
#include "Scripts/Utils/RequestPermission.h"
#include "Scripts/Utils/SystemManager.h"

#include <condition_variable>
#include <mutex>

namespace {

using engine::AddressFamilies;

class DeviceServicesTest : public AppServicesTest {
protected:
    static constexpr std::int64_t START = 1767225600; // 2026-01-01T00:00:00Z
    static constexpr std::int64_t DAY = Utils::SECONDS_PER_DAY;

    // The clock reads `now` through `this`, so a test moves time by changing the member. The base
    // TearDown() clears the source again, before the fixture is destroyed.
    void SetUp() override {
        AppServicesTest::SetUp();
        Utils::SetNowSource([this] { return now; });
    }
    void SetReminderDays(const char* days) {
        // A null pointer leaves the key unset, which stands for a server that sent no value.
        if (days) SystemManager::Instance()->SetValue(Utils::NOTIFICATION_DAYS_KEY, days);
    }

    std::int64_t now = START;
};

TEST_F(DeviceServicesTest, TheReminderFiresAfterTheIntervalAndRepeatsOrIsCancelledWithoutOne) {
    const struct {
        const char* days; // nullptr: the server sent none
        std::int64_t interval;
    } cases[] = {{"3", 3 * DAY}, {"1", DAY}, {"0", 0}, {nullptr, 0}, {"-2", 0}, {"soon", 0}};
    // "3" must give a first reminder at START + 3 * DAY that repeats at the same interval. Zero,
    // negative, absent and non-numeric values all come out as an interval of 0, meaning no
    // reminder.
    for (const auto& c : cases) {
        SystemManager::Instance()->Release(); // the previous case's server values
        SetReminderDays(c.days);
        // An older reminder is pending in each case, so an empty list proves that it was
        // cancelled, and a list of one proves that it was replaced.
        fakes.notifications->Schedule({.title = "old", .fireTime = START + 10});

        Utils::SendRepeatingNotification();

        const auto pending = fakes.notifications->Pending();
        const std::string label = c.days ? c.days : "absent";
        if (c.interval == 0) {
            EXPECT_TRUE(pending.empty()) << label;
            continue;
        }
        ASSERT_EQ(pending.size(), 1u) << label;
        const engine::Notification& n = pending[0].notification;
        EXPECT_EQ(n.fireTime, START + c.interval) << label;
        EXPECT_EQ(n.repeatSeconds, c.interval) << label;
        EXPECT_EQ(n.title, engine::Device::Current().ProductName());
        // The text is the fixture's "notification" string with the day count put in place of {0}.
        EXPECT_EQ(n.text, std::string("Train again, ") + c.days + " day(s) passed");
        EXPECT_EQ(n.smallIcon, "notify_icon_small");
        EXPECT_EQ(n.channelId, "default_channel");
    }
    // All six cases together leave a single channel.
    const auto channels = fakes.notifications->Channels();
    ASSERT_EQ(channels.size(), 1u);
    EXPECT_EQ(channels[0].name, "Default Channel");
    EXPECT_EQ(channels[0].description, "Generic notifications");
    EXPECT_EQ(channels[0].importance, 4);
}

TEST_F(DeviceServicesTest, ReturningFromTheBackgroundMovesTheReminderAndDueOnesAreShown) {
    SetReminderDays("3");
    Utils::SendRepeatingNotification();

    // The clock moves before the pause, because the return computes the new time from it: day 2
    // plus 3 days gives day 5, where the first schedule had day 3.
    now = START + 2 * DAY;
    harness.Pause(2 * DAY);
    auto pending = fakes.notifications->Pending();
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].notification.fireTime, START + 5 * DAY) << "3 days after the latest return";

    // It is still day 2, so this frame has nothing due. At day 5 the reminder is shown and its
    // repeat moves it on to day 8.
    harness.StepFrame();
    EXPECT_TRUE(fakes.notifications->Shown().empty());
    now = START + 5 * DAY;
    harness.StepFrame();
    ASSERT_EQ(fakes.notifications->Shown().size(), 1u);
    EXPECT_EQ(fakes.notifications->Pending()[0].notification.fireTime, START + 8 * DAY);

    Utils::StopNotification();
    EXPECT_TRUE(fakes.notifications->Pending().empty());
}

// The first registration cancels what is pending, which removes the first "kept". The second one
// returns early: the cancel count stays at 1, the channel id stays "first" and the reminder
// scheduled in between survives.
TEST_F(DeviceServicesTest, ASecondChannelRegistrationDoesNothing) {
    fakes.notifications->Schedule({.title = "kept", .fireTime = START + 10});
    Utils::RegisterNotificationChannel("first");
    fakes.notifications->Schedule({.title = "kept", .fireTime = START + 10});
    Utils::RegisterNotificationChannel("second");

    EXPECT_EQ(Utils::Hand().channelId, "first");
    EXPECT_EQ(fakes.notifications->RegisterCount(), 1);
    EXPECT_EQ(fakes.notifications->CancelAllCount(), 1);
    EXPECT_EQ(fakes.notifications->Pending().size(), 1u);
}

TEST_F(DeviceServicesTest, TheIPv6OnlyAnswerFollowsTheResolvedFamilies) {
    // The families list whether the lookup succeeded, then IPv4, then IPv6, then the error text.
    // The offline row carries an IPv6-only answer on purpose, so its false can only come from the
    // reachability check.
    const struct {
        const char* name;
        bool reachable;
        AddressFamilies families;
        bool ipv6Only;
    } cases[] = {
        {"IPv6 only", true, {true, false, true, ""}, true},
        {"both", true, {true, true, true, ""}, false},
        {"IPv4 only", true, {true, true, false, ""}, false},
        {"lookup failed", true, {false, false, false, "no such host"}, false},
        {"offline", false, {true, false, true, ""}, false},
    };
    for (const auto& c : cases) {
        fakes.device->SetReachable(c.reachable);
        fakes.device->SetFamilies(Utils::IPv6CheckHost(), c.families);
        // Counting from here shows that a reachable device costs one lookup per check and an
        // offline one costs none.
        const std::size_t lookups = fakes.device->ResolvedHosts().size();
        EXPECT_EQ(Utils::IsIPv6Only(), c.ipv6Only) << c.name;
        EXPECT_EQ(fakes.device->ResolvedHosts().size(), lookups + (c.reachable ? 1 : 0)) << c.name;
    }

    // The last case left the device offline, so it is made reachable again to get a true answer.
    // InitURL() then picks an IPv6 literal, which a URL needs in square brackets.
    fakes.device->SetReachable(true);
    fakes.device->SetFamilies(Utils::IPv6CheckHost(), {true, false, true, ""});
    Define::InitURL(Define::Taiwan, Utils::IsIPv6Only());
    EXPECT_EQ(Define::RESTFUL_URL, "https://[::1]:8090/");
}

/// A resolver that answers only when released, like a lookup on a broken network.
class HangingDevice final : public engine::Device {
public:
    bool IsNetworkReachable() override { return true; }
    engine::AddressFamilies ResolveFamilies(const std::string&) override {
        std::unique_lock lock(mutex_);
        // The predicate covers a release that came before the wait, as well as wake-ups without a
        // release.
        released_.wait(lock, [this] { return release_; });
        // The answer would count as IPv6-only, so a false result in the test below can only come
        // from giving up.
        return {true, false, true, ""};
    }
    void Release() {
        std::lock_guard lock(mutex_);
        // Set under the lock, so a waiter cannot miss it between checking the flag and going to
        // sleep.
        release_ = true;
        released_.notify_all();
    }
    std::string DeviceId() override { return "hanging"; }
    std::string OperatingSystem() override { return "test"; }
    engine::ScreenInfo Screen() override { return {}; }
    void SetClipboardText(const std::string&) override {}
    std::string ClipboardText() override { return ""; }
    bool OpenUrl(const std::string&) override { return false; }
    void Quit() override {}

private:
    std::mutex mutex_;
    std::condition_variable released_;
    bool release_ = false;
};

TEST_F(DeviceServicesTest, AnIPv6OnlyCheckWithoutAnAnswerGivesUpAndCountsAsNotIPv6Only) {
    // Outlives the test: the abandoned lookup thread still uses it until released.
    static const auto device = std::make_shared<HangingDevice>();
    engine::Device::SetCurrent(device);
    EXPECT_FALSE(Utils::IsIPv6Only(std::chrono::milliseconds(20)));
    // Lets the abandoned lookup finish. The fake device then goes back in place for the rest of
    // the fixture's life.
    device->Release();
    engine::Device::SetCurrent(fakes.device);
}

TEST_F(DeviceServicesTest, StartUpKeepsTheDisplayAwakeAndPicksTheFrameRateFromTheRefreshRate) {
    // Of these rates, 120 and 90 Hz give 90 frames per second, while 60 and 75 Hz give 60: the
    // target does not simply copy the refresh rate.
    for (const auto& [hz, fps] : {std::pair{120, 90}, std::pair{90, 90}, std::pair{60, 60}, std::pair{75, 60}}) {
        engine::ScreenInfo screen;
        screen.refreshRate = hz;
        fakes.device->SetScreen(screen);
        // Both values are set to the opposite of what is expected, so the checks pass only if
        // start-up writes them.
        fakes.device->SetKeepAwake(false);
        fakes.device->SetTextureDownscale(2);
        // The restart comes before Instance(), so that start-up runs anew and reads the screen
        // just set.
        harness.RestartEngine();
        Utils::Instance();
        EXPECT_EQ(fakes.device->TargetFrameRate(), fps) << hz << " Hz";
        EXPECT_TRUE(fakes.device->KeepAwake());
        EXPECT_EQ(fakes.device->TextureDownscale(), 0);
    }
    EXPECT_TRUE(engine::Files::DirExists(Downloads()));
}

// An action stays in place after it ran, since the same one answers the first and the last press.
// The press under the overlay is swallowed, not kept for later: the count ends at 2, not 3.
TEST_F(DeviceServicesTest, TheBackKeyRunsTheTopBackActionUnlessTheLoadingOverlayIsUp) {
    int backs = 0;
    ActionManager::Instance()->Push([&] { ++backs; });
    input.PressBack();
    EXPECT_EQ(backs, 1);

    LoadingPanel::Show();
    input.PressBack();
    EXPECT_EQ(backs, 1);
    LoadingPanel::Close();
    // Gives the overlay time to go away after Close() before the key is pressed again.
    harness.StepFrames(2);
    input.PressBack();
    EXPECT_EQ(backs, 2);
}

TEST_F(DeviceServicesTest, PermissionRequestsRunTheCallbackOfTheAnswer) {
    const struct {
        engine::PermissionAnswer answer;
        const char* expected;
    } cases[] = {{engine::PermissionAnswer::Granted, "granted"},
                 {engine::PermissionAnswer::Denied, "denied"},
                 {engine::PermissionAnswer::DeniedForever, "denied for good"}};
    for (const auto& c : cases) {
        // Withdrawn at the start of each round, because a permission already held would leave
        // nothing to ask.
        fakes.permissions->SetGranted(RequestPermission::POST_NOTIFICATIONS, false);
        fakes.permissions->SetAnswer(RequestPermission::POST_NOTIFICATIONS, c.answer);
        std::string ran, name;
        // Builds one callback per answer. The label is captured by value because the parameter
        // ends with this call, while the results go to the round's own strings. Appending to `ran`
        // makes a second callback visible, as "granteddenied" would not match.
        auto record = [&](const char* what) {
            return [&ran, &name, what](const std::string& permission) {
                ran += what;
                name = permission;
            };
        };
        RequestPermission::Request(RequestPermission::POST_NOTIFICATIONS, record("granted"), record("denied"),
                                   record("denied for good"));
        harness.StepFrames(2);
        EXPECT_EQ(ran, c.expected);
        EXPECT_EQ(name, RequestPermission::POST_NOTIFICATIONS);
        EXPECT_EQ(RequestPermission::Check(RequestPermission::POST_NOTIFICATIONS),
                  c.answer == engine::PermissionAnswer::Granted);
    }
    // Nothing is compared here; getting through both frames without a callback to run is the
    // check.
    RequestPermission::Request("other.permission"); // no callbacks at all
    harness.StepFrames(2);
}

} // namespace
