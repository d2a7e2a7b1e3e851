#pragma once
// Timed routines: C++20 coroutines driven by the frame loop.
//
//   Routine Blink(Node* n) { for (;;) { n->SetActive(!n->ActiveSelf()); co_await WaitSeconds{0.5f}; } }
//   RoutineHandle h = component->StartRoutine(Blink(node));
//
// Rules:
//  - Eager: the first step runs inside StartRoutine, up to the first co_await.
//  - WaitSeconds uses the game (scaled) clock and resumes on the first frame whose game time is
//    at least start + seconds; NextFrame resumes in the routine phase of the next frame;
//    EndOfFrame resumes after rendering of this frame; WaitUntil re-tests once per frame.
//  - Routines resume in the order they were started.
//  - Stopping (by handle, by owner, or by destroying the owner's node) destroys the frame at once;
//    code after the pending co_await never runs. A routine may stop itself.
//  - A routine may co_await another Routine (runs it as a sub-routine, same owner and handle).
//  - An exception escaping a routine is logged as a failure and ends that routine only.
// Main thread only.
#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace engine {

class RoutineScheduler;
class Clock;

/// Id of a started routine; {} is null. Stale handles are harmless.
struct RoutineHandle {
    std::uint32_t index = 0;
    std::uint32_t generation = 0;
    bool IsNull() const { return generation == 0; }
    explicit operator bool() const { return !IsNull(); }
    bool operator==(const RoutineHandle&) const = default;
};

class [[nodiscard]] Routine {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : coro_(h) {}
    Routine(Routine&& o) noexcept : coro_(std::exchange(o.coro_, {})) {}
    Routine& operator=(Routine&& o) noexcept;
    Routine(const Routine&) = delete;
    ~Routine();

    Handle Release() { return std::exchange(coro_, {}); }
    bool Valid() const { return static_cast<bool>(coro_); }

    // Awaiting a Routine from another routine runs it as a sub-routine.
    bool await_ready() const noexcept { return false; }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> parent) noexcept;
    void await_resume() const noexcept {}

    struct promise_type {
        /// What this coroutine (the innermost running frame) waits for; set by awaitables.
        struct Wait {
            enum Kind { None, GameSeconds, RealSeconds, NextFrame, EndOfFrame, Until, External } kind = None;
            double until = 0;                ///< clock value to reach
            std::uint64_t frame = 0;         ///< frame it was set in
            std::function<bool()> predicate; ///< Until / External
        } wait;
        std::coroutine_handle<promise_type> parent; ///< awaiting routine, if a sub-routine
        std::coroutine_handle<promise_type> child;  ///< sub-routine being awaited
        RoutineScheduler* scheduler = nullptr;
        std::uint32_t slot = 0;

        Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() const noexcept { return false; }
            std::coroutine_handle<> await_suspend(Handle h) noexcept;
            void await_resume() const noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();
    };

private:
    Handle coro_;
};

// [SECTION] awaitables
// Awaitables that own resources have constructors: g++ 12 destroys a brace-initialised aggregate
// temporary in a co_await operand twice.
struct WaitSeconds {
    float seconds = 0;
}; ///< game clock
struct WaitRealSeconds {
    float seconds = 0;
}; ///< real clock (unscaled, runs while paused)
struct NextFrame {};
struct EndOfFrame {};
struct WaitUntil {
    WaitUntil(std::function<bool()> p) : predicate(std::move(p)) {}
    std::function<bool()> predicate;
};

/// State of an asynchronous platform operation (download, request): completed from any thread.
template <class T> struct AsyncState {
    std::mutex mutex;
    bool done = false;
    std::optional<T> value;
    void Complete(T v) {
        std::lock_guard lock(mutex);
        value = std::move(v);
        done = true;
    }
    bool IsDone() {
        std::lock_guard lock(mutex);
        return done;
    }
};
/// `co_await AsyncOp<T>{state}` resumes on the first frame after the state completed and yields T.
template <class T> struct AsyncOp {
    AsyncOp(std::shared_ptr<AsyncState<T>> s) : state(std::move(s)) {}
    std::shared_ptr<AsyncState<T>> state;
};

namespace detail {
void SetWait(std::coroutine_handle<Routine::promise_type> h, Routine::promise_type::Wait wait);
struct WaitAwaiter {
    Routine::promise_type::Wait wait;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<Routine::promise_type> h) { SetWait(h, std::move(wait)); }
    void await_resume() const noexcept {}
};
} // namespace detail

detail::WaitAwaiter operator co_await(WaitSeconds w);
detail::WaitAwaiter operator co_await(WaitRealSeconds w);
detail::WaitAwaiter operator co_await(NextFrame);
detail::WaitAwaiter operator co_await(EndOfFrame);
detail::WaitAwaiter operator co_await(WaitUntil w);

template <class T> auto operator co_await(AsyncOp<T> op) {
    struct Awaiter : detail::WaitAwaiter {
        std::shared_ptr<AsyncState<T>> state;
        T await_resume() {
            std::lock_guard lock(state->mutex);
            return std::move(*state->value);
        }
    };
    auto st = op.state;
    Awaiter a;
    a.wait.kind = Routine::promise_type::Wait::External;
    a.wait.predicate = [st] { return st->IsDone(); };
    a.state = std::move(st);
    return a;
}

/// Runs routines for the frame loop. Owners are opaque keys (a Component*, a Node*, a manager);
/// the engine stops a component's routines when it is destroyed, and a node's when the node is.
class RoutineScheduler {
public:
    RoutineScheduler();
    ~RoutineScheduler();
    /// Runs the first step now; returns a null handle when it finished within that step.
    RoutineHandle Start(const void* owner, Routine routine);
    void Stop(RoutineHandle handle);
    void StopAllOwnedBy(const void* owner);
    void StopAll();
    bool IsRunning(RoutineHandle handle) const;
    std::size_t RunningCount() const;
    /// Resumes every routine whose wait is over (NextFrame, seconds, until, external).
    void RunFramePhase();
    /// Resumes routines waiting for EndOfFrame.
    void RunEndOfFramePhase();
    /// The clock waits are measured on (the engine sets its own).
    void SetClock(const Clock* clock);

    // Used by the coroutine machinery.
    const Clock* InternalClock() const;
    void InternalSetLeaf(std::uint32_t slot, std::coroutine_handle<Routine::promise_type> leaf);
    void InternalMarkFailed(std::uint32_t slot);
    bool InternalFailed(std::uint32_t slot) const;

    struct Impl;
private:
    std::unique_ptr<Impl> impl_;
};

} // namespace engine
