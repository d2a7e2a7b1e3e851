/*
 * Checks the coroutine scheduler: when waits resume, in what order, and what ends a routine. The
 * coroutines here write to a log or to counters through pointers, and the tests step frames of
 * 1/60 second and compare what was written. A routine runs up to its first wait inside the start
 * call, and later steps happen during frames. Since the routines point at the tests' local
 * variables, one that is still running must be stopped before those go out of scope.
 */
#include "core/Component.h"
#include "testing/Harness.h"

#include <gtest/gtest.h>

#include <thread>

using namespace engine;

namespace {

// Has no behaviour of its own; it gives the tests a component that can own routines.
struct Host : Component {
    ENGINE_COMPONENT(Host)
};

// Counts living coroutine frames: one of these as a local goes up when the body starts and down
// when the frame is destroyed, even if the routine is stopped halfway. Copying is disabled so that
// each frame counts once.
struct Counted {
    int* alive;
    explicit Counted(int* a) : alive(a) { ++*alive; }
    ~Counted() { --*alive; }
    Counted(const Counted&) = delete;
};

class Routines : public ::testing::Test {
public:
    Harness h{{.echoLog = false}};
    Node* root = nullptr;
    Host* host = nullptr;
    std::vector<std::string> log;

    // Two tests also call this at the start of each case, because the case before may have
    // destroyed the root or removed the host.
    void SetUp() override {
        root = h.Scenes().DontDestroyOnLoad(std::make_unique<Node>("Root"));
        host = root->AddComponent<Host>();
    }
    std::uint64_t Frame() const { return const_cast<Harness&>(h).Clock().FrameCount(); }
};

Routine WaitThenRecord(float seconds, std::vector<std::uint64_t>* out, const Clock* clock) {
    co_await WaitSeconds{seconds};
    out->push_back(clock->FrameCount());
}

TEST_F(Routines, GameTimeWaitsResumeOnTheFirstFrameThatReachesTheTime) {
    struct Case {
        float seconds;
        // Counted in frames of 1/60 second and rounded up: 0.02 s is 1.2 frames and resumes on the
        // second. Zero still waits one frame, and exactly 1/60 s must not slip to two through
        // rounding.
        std::uint64_t frames;
    } cases[] = {{0, 1}, {0.01f, 1}, {1.f / 60.f, 1}, {0.02f, 2}, {0.5f, 30}, {1, 60}, {2.5f, 150}};
    for (const Case& c : cases) {
        std::vector<std::uint64_t> resumed;
        std::uint64_t start = Frame();
        RoutineHandle handle = host->StartRoutine(WaitThenRecord(c.seconds, &resumed, &h.Clock()));
        EXPECT_TRUE(handle);
        // Two frames more than needed, so that a late resume or a second one would show up.
        h.StepFrames(static_cast<int>(c.frames) + 2);
        ASSERT_EQ(resumed.size(), 1u) << c.seconds;
        EXPECT_EQ(resumed[0] - start, c.frames) << c.seconds << " s";
    }
}

// Records a counter, a finished flag and the frames since the start. The counter is 1 at frame 0,
// 2 at 60 and 3 at 120; the check at the top of the loop sees the 3 after one more wait, at frame
// 180.
Routine RepeatLikeAProcess(std::vector<std::string>* out, const Clock* clock) {
    std::uint64_t start = clock->FrameCount();
    float s = 0;
    for (;;) {
        if (s >= 3) {
            out->push_back("(" + std::to_string(int(s)) + ",T)@" + std::to_string(clock->FrameCount() - start));
            co_return;
        }
        s += 1;
        out->push_back("(" + std::to_string(int(s)) + ",F)@" + std::to_string(clock->FrameCount() - start));
        co_await WaitSeconds{1};
    }
}

TEST_F(Routines, TheFirstStepRunsInsideStartAndLaterStepsFollowTheClock) {
    RoutineHandle handle = host->StartRoutine(RepeatLikeAProcess(&log, &h.Clock()));
    EXPECT_EQ(log, (std::vector<std::string>{"(1,F)@0"})) << "first step ran inside StartRoutine";
    // 3.5 seconds are 210 frames, past the last entry at 180, so the routine has ended by the time
    // the handle is checked.
    h.StepSeconds(3.5);
    EXPECT_EQ(log, (std::vector<std::string>{"(1,F)@0", "(2,F)@60", "(3,F)@120", "(3,T)@180"}));
    EXPECT_FALSE(h.GetEngine().Routines().IsRunning(handle));
}

// Without a wait it is co_return that makes this a coroutine. It is done before StartRoutine
// returns, so there is nothing left for a handle to refer to.
Routine Immediate(int* ran) {
    ++*ran;
    co_return;
}

TEST_F(Routines, ARoutineThatFinishesInItsFirstStepGetsANullHandle) {
    int ran = 0;
    EXPECT_FALSE(host->StartRoutine(Immediate(&ran)));
    EXPECT_EQ(ran, 1);
}

Routine FrameStages(std::vector<std::string>* log) {
    log->push_back("start");
    co_await NextFrame{};
    log->push_back("next frame");
    co_await EndOfFrame{};
    log->push_back("end of frame");
}

struct Marker : Component {
    ENGINE_COMPONENT(Marker)
    std::vector<std::string>* log = nullptr;
    bool started = false;
    void Update() override {
        log->push_back("Update");
        // The comma expression drops the handle and yields true, so the routine is started in the
        // first update and not again.
        if (!started) started = (StartRoutine(FrameStages(log)), true);
    }
    void LateUpdate() override { log->push_back("LateUpdate"); }
};

TEST_F(Routines, NextFrameMeansTheNextFrameEvenWhenStartedBeforeTheRoutinePhase) {
    auto* marker = root->AddComponent<Marker>();
    // Must be set before the first frame, because Update writes through this pointer unchecked.
    marker->log = &log;
    h.StepFrame();
    // The routine was started from Update, ahead of the point in the same frame where routines
    // resume, yet "next frame" is missing here. In the following frame it comes between Update and
    // LateUpdate.
    EXPECT_EQ(log, (std::vector<std::string>{"Update", "start", "LateUpdate"}));
    log.clear();
    h.StepFrame();
    EXPECT_EQ(log, (std::vector<std::string>{"Update", "next frame", "LateUpdate", "end of frame"}))
        << "end of frame comes after late update, in the same frame";
}

Routine UntilThenAsync(bool* flag, std::shared_ptr<AsyncState<int>> state, std::vector<std::string>* log,
                       const Clock* clock) {
    // The lambda copies the pointer, not the flag, so the test can change the flag between frames
    // and the next check sees it.
    co_await WaitUntil{[flag] { return *flag; }};
    log->push_back("flag@" + std::to_string(clock->FrameCount()));
    int value = co_await AsyncOp<int>{state};
    log->push_back("value " + std::to_string(value) + "@" + std::to_string(clock->FrameCount()));
}

TEST_F(Routines, ConditionsAreTestedOncePerFrameAndAsyncResultsArriveOnTheNextFrame) {
    bool flag = false;
    auto state = std::make_shared<AsyncState<int>>();
    host->StartRoutine(UntilThenAsync(&flag, state, &log, &h.Clock()));
    h.StepFrames(3);
    EXPECT_TRUE(log.empty());
    flag = true;
    h.StepFrame();
    std::uint64_t flagFrame = Frame();
    ASSERT_EQ(log, (std::vector<std::string>{"flag@" + std::to_string(flagFrame)}));
    // Completes the operation from another thread. Joining first makes sure the result is there
    // before the next frame, so the frame number below is exact.
    std::thread worker([state] { state->Complete(7); });
    worker.join();
    h.StepFrame();
    EXPECT_EQ(log.back(), "value 7@" + std::to_string(flagFrame + 1));
}

// Has no way out of its loop, so alive returns to 0 only when the scheduler destroys the frame.
// The first step stops at the wait before counting, which makes steps equal to the number of
// frames run.
Routine Forever(int* steps, int* alive) {
    Counted guard(alive);
    for (;;) {
        co_await NextFrame{};
        ++*steps;
    }
}

TEST_F(Routines, StoppingByHandleOrByOwnerEndsTheRoutineAtOnce) {
    struct Case {
        const char* how;
        // Gets the fixture as an argument, so each case uses the host and root that SetUp made
        // last.
        std::function<void(Routines&, RoutineHandle)> stop;
    } cases[] = {
        {"handle", [](Routines& t, RoutineHandle hd) { t.host->StopRoutine(hd); }},
        {"owner", [](Routines& t, RoutineHandle) { t.host->StopAllRoutines(); }},
        {"component removed", [](Routines& t, RoutineHandle) { t.root->RemoveComponent(t.host); }},
        {"node destroyed now", [](Routines& t, RoutineHandle) { t.root->DestroyNow(); }},
        {"node destroyed at frame end", [](Routines& t, RoutineHandle) { t.root->Destroy(); }},
    };
    for (const Case& c : cases) {
        SetUp();
        int steps = 0, alive = 0;
        RoutineHandle handle = host->StartRoutine(Forever(&steps, &alive));
        h.StepFrames(2);
        ASSERT_EQ(steps, 2) << c.how;
        c.stop(*this, handle);
        EXPECT_EQ(alive, 0) << c.how << ": the frame and its locals are destroyed at once";
        // Asks the scheduler and not the host, since some of the cases have destroyed the host by
        // now.
        EXPECT_FALSE(h.GetEngine().Routines().IsRunning(handle)) << c.how;
        h.StepFrames(3);
        EXPECT_EQ(steps, 2) << c.how << ": no step after stop";
        h.GetEngine().Routines().Stop(handle); // stale handles are harmless
    }
}

TEST_F(Routines, RoutinesOwnedByANodeStopWhenItOrAnAncestorIsDestroyed) {
    struct Case {
        const char* how;
        bool ancestor;
        bool now;
    } cases[] = {{"node now", false, true},
                 {"node at frame end", false, false},
                 {"parent now", true, true},
                 {"parent at frame end", true, false}};
    for (const Case& c : cases) {
        SetUp();
        Node* owner = root->AddChild(std::make_unique<Node>("Owner"));
        Node* sibling = root->AddChild(std::make_unique<Node>("Sibling"));
        int steps = 0, alive = 0, siblingSteps = 0, siblingAlive = 0;
        // Started on a node directly, without a component, so the node itself is the owner whose
        // end must stop the routine.
        RoutineHandle handle = h.GetEngine().Routines().Start(owner, Forever(&steps, &alive));
        h.GetEngine().Routines().Start(sibling, Forever(&siblingSteps, &siblingAlive));
        h.StepFrame();
        Node* doomed = c.ancestor ? root : owner;
        if (c.now) doomed->DestroyNow();
        else doomed->Destroy();
        EXPECT_EQ(alive, 0) << c.how << ": stopped at the call, not at the deferred removal";
        EXPECT_FALSE(h.GetEngine().Routines().IsRunning(handle)) << c.how;
        h.StepFrames(2);
        EXPECT_EQ(steps, 1) << c.how;
        EXPECT_EQ(siblingAlive, c.ancestor ? 0 : 1) << c.how;
        if (!c.ancestor) {
            // One frame before the owner was destroyed and two after it make three.
            EXPECT_EQ(siblingSteps, 3) << c.how << ": a sibling's routine goes on";
        }
        // The sibling's routine still points at this iteration's counters and must stop before
        // they go. When the root was destroyed, it has ended already.
        if (!c.ancestor) h.GetEngine().Routines().StopAllOwnedBy(sibling);
    }
}

TEST_F(Routines, AStaleHandleDoesNotStopARoutineThatReusedItsSlot) {
    int steps = 0, alive = 0;
    RoutineHandle first = host->StartRoutine(Forever(&steps, &alive));
    host->StopRoutine(first);
    RoutineHandle second = host->StartRoutine(Forever(&steps, &alive));
    // Both handles carry the same slot index, so the index alone cannot decide which routine is
    // meant. Stopping with the old one has to leave the new routine running.
    EXPECT_EQ(first.index, second.index);
    host->StopRoutine(first);
    EXPECT_TRUE(h.GetEngine().Routines().IsRunning(second));
    host->StopAllRoutines(); // before the locals it points at go
}

// Takes a pointer to the handle because the handle does not exist until StartRoutine returns. The
// first wait gives the caller time to store it.
Routine StopsItself(Host* host, RoutineHandle* self, std::vector<std::string>* log, int* alive) {
    Counted guard(alive);
    co_await NextFrame{};
    // Stopping from inside does not cut the current step short: the code runs on to the next wait,
    // and there the frame is destroyed, so "never" is not logged.
    host->StopRoutine(*self);
    log->push_back("rest of the step");
    co_await NextFrame{};
    log->push_back("never");
}

TEST_F(Routines, ARoutineCanStopItself) {
    int alive = 0;
    RoutineHandle handle;
    handle = host->StartRoutine(StopsItself(host, &handle, &log, &alive));
    h.StepFrames(3);
    EXPECT_EQ(log, (std::vector<std::string>{"rest of the step"}));
    EXPECT_EQ(alive, 0);
    EXPECT_EQ(h.GetEngine().Routines().RunningCount(), 0u);
}

Routine Child(std::vector<std::string>* log, int* alive, bool fail) {
    Counted guard(alive);
    log->push_back("child start");
    co_await NextFrame{};
    co_await NextFrame{};
    if (fail) throw std::runtime_error("child failed");
    log->push_back("child end");
}

Routine Parent(std::vector<std::string>* log, int* alive, bool fail) {
    Counted guard(alive);
    log->push_back("parent start");
    // Awaiting another routine runs its first step at once and holds this one until it ends. An
    // exception thrown in the child comes out here and, as nothing catches it, ends the parent
    // too.
    co_await Child(log, alive, fail);
    log->push_back("parent after child");
    co_await NextFrame{};
    log->push_back("parent end");
}

TEST_F(Routines, SubRoutinesRunInsideTheirParentAndStopWithIt) {
    int alive = 0;
    RoutineHandle handle = host->StartRoutine(Parent(&log, &alive, false));
    EXPECT_EQ(log, (std::vector<std::string>{"parent start", "child start"}));
    EXPECT_EQ(alive, 2);
    // The child waits twice, so it ends in the second frame and its guard goes, leaving the
    // parent's.
    h.StepFrames(2);
    EXPECT_EQ(log.back(), "parent after child") << "the parent goes on in the frame the child ends";
    EXPECT_EQ(alive, 1);
    h.StepFrame();
    EXPECT_EQ(log.back(), "parent end");
    EXPECT_FALSE(h.GetEngine().Routines().IsRunning(handle));

    log.clear();
    handle = host->StartRoutine(Parent(&log, &alive, false));
    // One frame leaves the child between its two waits, so stopping the parent has to destroy both
    // frames.
    h.StepFrame();
    host->StopRoutine(handle);
    EXPECT_EQ(alive, 0) << "stopping the parent destroys the pending child too";
}

TEST_F(Routines, AnExceptionEndsOnlyTheRoutineThatRaisedIt) {
    int alive = 0, steps = 0;
    RoutineHandle bystander = host->StartRoutine(Forever(&steps, &alive));
    RoutineHandle failing = host->StartRoutine(Parent(&log, &alive, true));
    h.StepFrames(4);
    EXPECT_TRUE(h.HasLog(LogKind::Exception, "child failed"));
    EXPECT_EQ(std::find(log.begin(), log.end(), "parent after child"), log.end());
    EXPECT_FALSE(h.GetEngine().Routines().IsRunning(failing));
    EXPECT_TRUE(h.GetEngine().Routines().IsRunning(bystander));
    EXPECT_EQ(steps, 4);
    // The one left belongs to the bystander; both the failed child and its parent have released
    // theirs.
    EXPECT_EQ(alive, 1) << "the failed routine's frames are gone";
    host->StopAllRoutines();
}

// The tag is taken by value so the coroutine frame keeps its own copy; the string built for the
// spawned routine is a temporary that ends with the call.
Routine Tagged(std::string tag, std::vector<std::string>* log, Host* host, bool spawn) {
    for (int i = 0; i < 2; ++i) {
        co_await NextFrame{};
        log->push_back(tag);
        if (spawn && i == 0) (void)host->StartRoutine(Tagged(tag + "'", log, host, false));
    }
}

TEST_F(Routines, RoutinesResumeInStartOrderAndNewOnesWaitForTheNextFrame) {
    host->StartRoutine(Tagged("a", &log, host, true));
    host->StartRoutine(Tagged("b", &log, host, false));
    host->StartRoutine(Tagged("c", &log, host, false));
    h.StepFrames(3);
    // In frame 1, a starts a' while it runs, but a' first resumes in frame 2, after a, b and c.
    // Its second entry comes in frame 3, when the others are done.
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c", "a", "b", "c", "a'", "a'"}));
}

} // namespace
