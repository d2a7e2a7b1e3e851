#include "core/Dispatcher.h"
#include "testing/Harness.h"

#include <gtest/gtest.h>

#include <thread>

using namespace engine;

namespace {

TEST(Dispatcher, ActionsRunOnTheMainThreadInPostOrderDuringTheNextFrame) {
    Harness h({.echoLog = false});
    std::vector<int> ran;
    std::vector<std::thread::id> threads;
    std::thread worker([&] {
        for (int i = 0; i < 100; ++i)
            Dispatcher::Main().Post([&, i] {
                ran.push_back(i);
                threads.push_back(std::this_thread::get_id());
            });
    });
    worker.join();
    EXPECT_TRUE(ran.empty()) << "nothing runs until a frame drains the queue";
    h.StepFrame();
    ASSERT_EQ(ran.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(ran[i], i);
    for (auto id : threads) EXPECT_EQ(id, std::this_thread::get_id());
}

TEST(Dispatcher, AnActionPostedWhileDrainingWaitsForTheNextFrame) {
    Harness h({.echoLog = false});
    std::vector<std::string> ran;
    Dispatcher& d = h.GetEngine().GetDispatcher();
    d.Post([&] {
        ran.push_back("first");
        d.Post([&] { ran.push_back("posted meanwhile"); });
    });
    d.Post([&] { ran.push_back("second"); });
    h.StepFrame();
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(d.Pending(), 1u);
    h.StepFrame();
    EXPECT_EQ(ran.back(), "posted meanwhile");
}

TEST(Log, SubscribersGetMainThreadMessagesWithTheirKindOnly) {
    Harness h({.echoLog = false});
    std::vector<std::pair<std::string, LogKind>> got;
    int token = Log::Subscribe(
        [&](const std::string& text, const std::string&, LogKind kind) { got.emplace_back(text, kind); });
    Log::Warning("careful");
    Log::Failure("it broke", "at somewhere");
    std::thread([] { Log::Error("from a worker"); }).join();
    Log::Unsubscribe(token);
    Log::Info("after unsubscribing");
    EXPECT_EQ(got, (std::vector<std::pair<std::string, LogKind>>{{"careful", LogKind::Warning},
                                                                 {"it broke", LogKind::Exception}}));
    ASSERT_TRUE(h.HasLog(LogKind::Exception, "it broke"));
    EXPECT_EQ(h.LogsWith(LogKind::Exception, "it broke")[0].stack, "at somewhere");
}

} // namespace
