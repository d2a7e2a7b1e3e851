#include "core/Routine.h"

#include "core/Clock.h"
#include "core/Log.h"

#include <algorithm>
#include <vector>

namespace engine {
namespace {

using Handle = Routine::Handle;
using Wait = Routine::promise_type::Wait;

// Tolerance for accumulated float frame times: 60 frames of 1/60 s reach 1 s.
constexpr double TIME_EPSILON = 1e-6;

struct Slot {
    Handle root;
    Handle leaf; // innermost running sub-routine; owns the current wait
    const void* owner = nullptr;
    std::uint32_t generation = 0;
    int running = 0;
    bool alive = false;
    bool failed = false;
    bool stopRequested = false;
};

} // namespace

struct RoutineScheduler::Impl {
    std::vector<Slot> slots;
    std::vector<std::uint32_t> freeSlots;
    std::vector<RoutineHandle> order; // start order; stale entries are skipped and compacted
    const Clock* clock = nullptr;

    bool Valid(RoutineHandle h) const {
        return h.generation != 0 && h.index < slots.size() && slots[h.index].alive &&
               slots[h.index].generation == h.generation;
    }

    void Free(std::uint32_t idx) {
        Slot& s = slots[idx];
        Handle root = s.root;
        std::uint32_t generation = s.generation;
        s = Slot{};
        s.generation = generation;
        freeSlots.push_back(idx);
        // Destroying the frame runs the destructors of its locals, which may start or stop routines.
        if (root) root.destroy();
    }

    void Resume(std::uint32_t idx) {
        Handle leaf = slots[idx].leaf;
        leaf.promise().wait = Wait{};
        ++slots[idx].running;
        leaf.resume();
        Slot& s = slots[idx];
        --s.running;
        if (s.running == 0 && (s.root.done() || s.failed || s.stopRequested)) Free(idx);
    }

    bool Ready(Slot& s, std::uint64_t frame, double game, double real, RoutineHandle h) {
        Wait& w = s.leaf.promise().wait;
        if (frame <= w.frame) return false;
        switch (w.kind) {
            case Wait::None: return true;
            case Wait::NextFrame: return true;
            case Wait::GameSeconds: return game + TIME_EPSILON >= w.until;
            case Wait::RealSeconds: return real + TIME_EPSILON >= w.until;
            case Wait::EndOfFrame: return false;
            case Wait::Until:
            case Wait::External: {
                bool ok = false;
                auto predicate = w.predicate; // the predicate may stop this routine
                if (!Guard("a routine's wait condition", [&] { ok = predicate && predicate(); })) {
                    if (Valid(h)) {
                        slots[h.index].failed = true;
                        if (slots[h.index].running == 0) Free(h.index);
                    }
                    return false;
                }
                return ok && Valid(h);
            }
        }
        return false;
    }
};

// [SECTION] Routine

Routine& Routine::operator=(Routine&& o) noexcept {
    if (this != &o) {
        if (coro_) coro_.destroy();
        coro_ = std::exchange(o.coro_, {});
    }
    return *this;
}

Routine::~Routine() {
    if (coro_) coro_.destroy();
}

std::coroutine_handle<> Routine::await_suspend(std::coroutine_handle<promise_type> parent) noexcept {
    if (!coro_ || coro_.done()) return parent;
    promise_type& child = coro_.promise();
    promise_type& up = parent.promise();
    child.parent = parent;
    child.scheduler = up.scheduler;
    child.slot = up.slot;
    up.child = coro_;
    if (up.scheduler) up.scheduler->InternalSetLeaf(up.slot, coro_);
    return coro_;
}

std::coroutine_handle<> Routine::promise_type::FinalAwaiter::await_suspend(Handle h) noexcept {
    promise_type& p = h.promise();
    if (!p.parent) return std::noop_coroutine();
    Handle parent = p.parent;
    parent.promise().child = {};
    if (p.scheduler) {
        if (p.scheduler->InternalFailed(p.slot)) return std::noop_coroutine();
        p.scheduler->InternalSetLeaf(p.slot, parent);
    }
    return parent;
}

void Routine::promise_type::unhandled_exception() {
    ReportCurrentException("a routine");
    if (scheduler) scheduler->InternalMarkFailed(slot);
}

void detail::SetWait(std::coroutine_handle<Routine::promise_type> h, Routine::promise_type::Wait wait) {
    auto& p = h.promise();
    const Clock* clock = p.scheduler ? p.scheduler->InternalClock() : nullptr;
    wait.frame = clock ? clock->FrameCount() : 0;
    if (wait.kind == Wait::GameSeconds) wait.until += clock ? clock->GameTime() : 0.0;
    if (wait.kind == Wait::RealSeconds) wait.until += clock ? clock->RealTime() : 0.0;
    p.wait = std::move(wait);
    if (p.scheduler) p.scheduler->InternalSetLeaf(p.slot, h);
}

namespace {
detail::WaitAwaiter MakeWait(Wait::Kind kind, double until = 0, std::function<bool()> predicate = {}) {
    detail::WaitAwaiter a;
    a.wait.kind = kind;
    a.wait.until = until;
    a.wait.predicate = std::move(predicate);
    return a;
}
} // namespace

detail::WaitAwaiter operator co_await(WaitSeconds w) { return MakeWait(Wait::GameSeconds, w.seconds); }
detail::WaitAwaiter operator co_await(WaitRealSeconds w) { return MakeWait(Wait::RealSeconds, w.seconds); }
detail::WaitAwaiter operator co_await(NextFrame) { return MakeWait(Wait::NextFrame); }
detail::WaitAwaiter operator co_await(EndOfFrame) { return MakeWait(Wait::EndOfFrame); }
detail::WaitAwaiter operator co_await(WaitUntil w) { return MakeWait(Wait::Until, 0, std::move(w.predicate)); }

// [SECTION] RoutineScheduler

RoutineScheduler::RoutineScheduler() : impl_(std::make_unique<Impl>()) {}

RoutineScheduler::~RoutineScheduler() { StopAll(); }

RoutineHandle RoutineScheduler::Start(const void* owner, Routine routine) {
    if (!routine.Valid()) return {};
    Handle h = routine.Release();
    std::uint32_t idx;
    if (!impl_->freeSlots.empty()) {
        idx = impl_->freeSlots.back();
        impl_->freeSlots.pop_back();
    } else {
        idx = static_cast<std::uint32_t>(impl_->slots.size());
        impl_->slots.emplace_back();
    }
    Slot& s = impl_->slots[idx];
    s.root = s.leaf = h;
    s.owner = owner;
    s.alive = true;
    s.generation = s.generation + 1 == 0 ? 1 : s.generation + 1;
    h.promise().scheduler = this;
    h.promise().slot = idx;
    RoutineHandle handle{idx, s.generation};
    impl_->order.push_back(handle);
    impl_->Resume(idx);
    return IsRunning(handle) ? handle : RoutineHandle{};
}

void RoutineScheduler::Stop(RoutineHandle handle) {
    if (!impl_->Valid(handle)) return;
    Slot& s = impl_->slots[handle.index];
    if (s.running > 0) {
        s.stopRequested = true; // it is on the stack: freed as soon as its step returns
        return;
    }
    impl_->Free(handle.index);
}

void RoutineScheduler::StopAllOwnedBy(const void* owner) {
    if (!owner) return;
    for (std::uint32_t i = 0; i < impl_->slots.size(); ++i) {
        const Slot& s = impl_->slots[i];
        if (s.alive && s.owner == owner) Stop({i, s.generation});
    }
}

void RoutineScheduler::StopAll() {
    for (std::uint32_t i = 0; i < impl_->slots.size(); ++i) {
        const Slot& s = impl_->slots[i];
        if (s.alive) Stop({i, s.generation});
    }
}

bool RoutineScheduler::IsRunning(RoutineHandle handle) const {
    if (!impl_->Valid(handle)) return false;
    const Slot& s = impl_->slots[handle.index];
    return !s.stopRequested && !s.failed && !s.root.done();
}

std::size_t RoutineScheduler::RunningCount() const {
    std::size_t n = 0;
    for (std::uint32_t i = 0; i < impl_->slots.size(); ++i)
        if (IsRunning({i, impl_->slots[i].generation})) ++n;
    return n;
}

void RoutineScheduler::RunFramePhase() {
    auto& order = impl_->order;
    std::erase_if(order, [this](RoutineHandle h) { return !impl_->Valid(h); });
    const Clock* c = impl_->clock;
    std::uint64_t frame = c ? c->FrameCount() : 0;
    double game = c ? c->GameTime() : 0, real = c ? c->RealTime() : 0;
    const std::size_t count = order.size(); // routines started during this phase wait for the next
    for (std::size_t i = 0; i < count; ++i) {
        RoutineHandle h = order[i];
        if (!IsRunning(h)) continue;
        Slot& s = impl_->slots[h.index];
        if (s.running > 0) continue;
        if (impl_->Ready(s, frame, game, real, h) && IsRunning(h)) impl_->Resume(h.index);
    }
}

void RoutineScheduler::RunEndOfFramePhase() {
    std::vector<RoutineHandle> due;
    for (RoutineHandle h : impl_->order) {
        if (!IsRunning(h)) continue;
        const Slot& s = impl_->slots[h.index];
        if (s.running == 0 && s.leaf.promise().wait.kind == Wait::EndOfFrame) due.push_back(h);
    }
    for (RoutineHandle h : due)
        if (IsRunning(h) && impl_->slots[h.index].leaf.promise().wait.kind == Wait::EndOfFrame) impl_->Resume(h.index);
}

void RoutineScheduler::SetClock(const Clock* clock) { impl_->clock = clock; }
const Clock* RoutineScheduler::InternalClock() const { return impl_->clock; }

void RoutineScheduler::InternalSetLeaf(std::uint32_t slot, std::coroutine_handle<Routine::promise_type> leaf) {
    if (slot < impl_->slots.size()) impl_->slots[slot].leaf = leaf;
}

void RoutineScheduler::InternalMarkFailed(std::uint32_t slot) {
    if (slot < impl_->slots.size()) impl_->slots[slot].failed = true;
}

bool RoutineScheduler::InternalFailed(std::uint32_t slot) const {
    return slot < impl_->slots.size() && impl_->slots[slot].failed;
}

} // namespace engine
