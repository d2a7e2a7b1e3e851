/*
 * Checks who gets called when a Signal is invoked: listeners tied to a component's lifetime, and
 * listeners added, removed or throwing during the call. Each listener leaves its mark in a counter
 * or a trace string, so the result shows which ones ran and in what order.
 */
#include "core/Log.h"
#include "ui/Signal.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using namespace engine;

namespace {

TEST(Signal, AListenerAddedFromAComponentsHookGoesWithTheComponent) {
    Signal<> s;
    int calls = 0;
    auto component = std::make_shared<const bool>(true); // a component's life token
    {
        // Only listeners added while the guard lives are tied to the token; the one added after
        // the block is not.
        ListenerScope::OwnerGuard hook(component);
        s.AddListener([&] { ++calls; });
    }
    s.AddListener([&] { calls += 10; });
    s.Invoke();
    EXPECT_EQ(calls, 11);
    component.reset();
    s.Invoke();
    EXPECT_EQ(calls, 21) << "the deleted component's listener no longer runs";
    EXPECT_EQ(s.ListenerCount(), 1u);
}

TEST(Signal, ListenersMayChangeTheSignalWhileItIsInvoked) {
    Log::SetEcho(false);
    Signal<int> s;
    std::string trace;
    // Captured by reference, because the id is known only after the first listener has been added.
    int second = 0;
    s.AddListener([&](int v) {
        trace += "a" + std::to_string(v);
        s.RemoveListener(second); // removes a listener not called yet
        s.AddListener([&](int w) { trace += "late" + std::to_string(w); });
    });
    second = s.AddListener([&](int) { trace += "b"; });
    s.AddListener([&](int) { throw std::runtime_error("listener failed"); });
    int last = s.AddListener([&](int v) { trace += "c" + std::to_string(v); });

    s.Invoke(1);
    EXPECT_EQ(trace, "a1c1")
        << "the removed one is skipped, the added one waits, a throwing one does not stop the rest";
    trace.clear();
    EXPECT_TRUE(s.RemoveListener(last));
    EXPECT_FALSE(s.RemoveListener(last));
    // The listener added in the first round runs now, while the one added in this round waits
    // again, so "late2" appears once.
    s.Invoke(2);
    EXPECT_EQ(trace, "a2late2");
    s.RemoveAllListeners();
    trace.clear();
    s.Invoke(3);
    EXPECT_EQ(trace, "");
    Log::SetEcho(true);
}

} // namespace
