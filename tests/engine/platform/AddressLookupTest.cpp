#include "platform/AddressLookup.h"
#include "testing/FakeDevice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace engine;
using namespace std::chrono_literals;

namespace {

/// A device whose lookups hang until released.
class HangingDevice final : public Device {
public:
    explicit HangingDevice(std::shared_ptr<std::atomic<int>> state = std::make_shared<std::atomic<int>>(0))
        : state(std::move(state)) {}
    AddressFamilies ResolveFamilies(const std::string&) override {
        *state = STARTED;
        std::unique_lock lock(mutex_);
        released_.wait(lock, [this] { return release_; });
        *state = FINISHED;
        return {true, true, false, ""};
    }
    void Release() {
        {
            std::lock_guard lock(mutex_);
            release_ = true;
        }
        released_.notify_all();
    }
    bool IsNetworkReachable() override { return true; }
    std::string DeviceId() override { return "hanging"; }
    std::string OperatingSystem() override { return "test"; }
    ScreenInfo Screen() override { return {}; }
    void SetClipboardText(const std::string&) override {}
    std::string ClipboardText() override { return ""; }
    bool OpenUrl(const std::string&) override { return false; }
    void Quit() override {}

    static constexpr int STARTED = 1, FINISHED = 2;
    std::shared_ptr<std::atomic<int>> state; ///< outlives the device

private:
    std::mutex mutex_;
    std::condition_variable released_;
    bool release_ = false;
};

TEST(AddressLookup, AnswersOnItsWorkerAndGivesUpWaitingOnAHungLookup) {
    AddressLookup lookup;
    auto fake = std::make_shared<FakeDevice>();
    fake->SetFamilies("v6.example", {true, false, true, ""});
    auto answer = lookup.Start(fake, "v6.example")->Wait(10s);
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->hasV6);
    EXPECT_FALSE(answer->hasV4);

    auto hanging = std::make_shared<HangingDevice>();
    auto pending = lookup.Start(hanging, "hangs.example");
    EXPECT_FALSE(pending->Wait(20ms)) << "no answer within the limit";
    EXPECT_FALSE(pending->Ready());
    hanging->Release();
    ASSERT_TRUE(pending->Wait(10s)) << "the abandoned lookup still finishes";

    EXPECT_FALSE(lookup.Start(nullptr, "x")->Wait(10s)->resolved) << "no device: failed at once";
}

TEST(AddressLookup, KeepsTheDeviceAliveAndIsJoinedBeforeItGoes) {
    auto hanging = std::make_shared<HangingDevice>();
    auto state = hanging->state;
    std::weak_ptr<HangingDevice> weak = hanging;
    std::thread releaser;
    {
        AddressLookup lookup;
        auto pending = lookup.Start(hanging, "hangs.example");
        auto queued = lookup.Start(hanging, "never.example");
        hanging.reset();
        while (*state != HangingDevice::STARTED) std::this_thread::yield();
        EXPECT_FALSE(weak.expired()) << "the request holds the device while its lookup runs";
        releaser = std::thread([weak] {
            std::this_thread::sleep_for(30ms);
            if (auto d = weak.lock()) d->Release();
        });
        // Leaving the scope waits for the lookup in flight and drops the queued one.
    }
    EXPECT_EQ(*state, HangingDevice::FINISHED);
    releaser.join();
    EXPECT_TRUE(weak.expired()) << "the worker let the device go when it stopped";
}

} // namespace
