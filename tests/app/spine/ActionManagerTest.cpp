/*
 * Exercises ActionManager's timed work (tweens, clips, delays, repeats) and its back handlers in a
 * scene stepped by hand. The fixture loads the scene, steps one frame and looks up the manager and
 * a box node; from then on a frame lasts 0.25 s, so a test can tell in which frame a callback is
 * due. The first half takes the kinds of work one by one. The second half ties work to an owner, a
 * node or a component, and runs one table of work kinds against several ways of losing that owner.
 * The last test covers BackStack alone.
 */
#include "SpineFixture.h"

#include "Scripts/Utils/ActionManager.h"
#include "Scripts/Utils/BackStack.h"
#include "anim/Animation.h"
#include "anim/AnimationClip.h"

#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>
#include <tuple>
#include <vector>

namespace {

using engine::Vec3;

// Has no behaviour of its own; it gives the tests a component that can own work.
struct OwnerTag : engine::Component {
    ENGINE_COMPONENT(OwnerTag)
};

class ActionManagerTest : public SpineTest {
protected:
    void SetUp() override {
        SpineTest::SetUp();
        ASSERT_TRUE(harness.LoadScene("Plain"));
        harness.StepFrame(); // frames from here on last 0.25 s
        am = ActionManager::Instance();
        box = harness.Find("Canvas/Box");
    }

    std::uint64_t Frame() { return harness.GetEngine().GetClock().FrameCount(); }

    /// The box with a 0.5 s clip "slide" moving it from x 0 to x 50.
    engine::Animation* SlidingBox() { return Sliding(box); }

    // The clip moves x by 25 per frame. As the default clip it is also what an empty clip name
    // plays. The node owns the Animation, so the returned pointer is valid no longer than the
    // node.
    engine::Animation* Sliding(engine::Node* node) {
        auto clip = engine::AnimationClip::Parse(
            *engine::ParseJson(
                R"({"length": 0.5, "curves": [{"channel": "position.x", "keys": [[0, 0], [0.5, 50]]}]})"),
            "slide");
        auto* anim = node->AddComponent<engine::Animation>();
        anim->AddClip(std::make_shared<const engine::AnimationClip>(*clip), "slide");
        anim->SetDefaultClip("slide");
        return anim;
    }

    engine::Node* AddNode(const std::string& name) {
        return harness.Find("Canvas")->AddChild(std::make_unique<engine::Node>(name));
    }

    ActionManager* am = nullptr;
    engine::Node* box = nullptr;
};

TEST_F(ActionManagerTest, BackOnAnEmptyStackDoesNothing) {
    am->Back();
    // Popping an empty stack still has to return something callable; an empty std::function would
    // throw here.
    am->Pop()();
    EXPECT_EQ(am->BackHandlerCount(), 0u);
}

TEST_F(ActionManagerTest, ACreatedHandlerRunsOnceAndRemovesItself) {
    std::vector<std::string> ran;
    am->SetBegin([&] { ran.push_back("home"); });
    // Create wraps the callback so that running it also takes it off the stack. The handler from
    // SetBegin is not wrapped and stays at the bottom.
    am->Push(am->Create([&] { ran.push_back("page"); }));
    ASSERT_EQ(am->BackHandlerCount(), 2u);

    am->Back();
    EXPECT_EQ(ran, std::vector<std::string>{"page"});
    EXPECT_EQ(am->BackHandlerCount(), 1u);

    am->Back();
    // Switched off, the third Back is ignored; otherwise "home" would be recorded twice.
    am->backEnable = false;
    am->Back();
    EXPECT_EQ(ran, (std::vector<std::string>{"page", "home"}));
    EXPECT_EQ(am->BackHandlerCount(), 1u);
}

TEST_F(ActionManagerTest, ASecondTweenOnANodeCancelsTheFirstOnesCallback) {
    std::vector<std::string> done;
    am->MoveOverSeconds(box, {100, 0, 0}, 1, [&] { done.push_back("first"); });
    harness.StepFrame();
    // The box is already on its way to x 100. A new tween on the same node ends the old one
    // together with its callback; if both ran on, x would not end at 0.
    am->MoveOverSeconds(box, {0, 80, 0}, 0.5f, [&] { done.push_back("second"); });
    harness.StepSeconds(2);

    EXPECT_EQ(done, std::vector<std::string>{"second"});
    EXPECT_EQ(box->WorldPosition(), (Vec3{0, 80, 0}));
}

TEST_F(ActionManagerTest, TweensEndExactlyOnTargetAndCallBackOnce) {
    enum Kind { MoveSeconds, MoveSpeed, Scale };
    // `endsBy` allows one frame on top of the planned time: distance 10 at speed 20 takes 0.5 s,
    // so 0.75. A move over 0 seconds needs one frame, while a scale over 0 seconds is finished
    // inside the call.
    const struct {
        Kind kind;
        float amount; ///< seconds, or speed
        Vec3 target;
        double endsBy; ///< seconds
    } cases[] = {
        {MoveSeconds, 1, {40, -20, 0}, 1.25},
        {MoveSeconds, 0, {40, -20, 0}, 0.25},
        {MoveSpeed, 20, {10, 0, 0}, 0.75},
        {Scale, 1, {2, 2, 1}, 1.25},
        {Scale, 0, {3, 3, 1}, 0},
    };
    for (const auto& c : cases) {
        // The second case has the first one's target, so without this reset it would have no way
        // to go.
        box->SetWorldPosition({0, 0, 0});
        box->Rect().localScale = {1, 1, 1};
        int calls = 0;
        auto cb = [&] { ++calls; };
        if (c.kind == MoveSeconds) am->MoveOverSeconds(box, c.target, c.amount, cb);
        if (c.kind == MoveSpeed) am->MoveOverSpeed(box, c.target, c.amount, cb);
        if (c.kind == Scale) am->ScaleOverSeconds(box, c.target, c.amount, cb);
        // Read before a frame is stepped: dividing by a duration of 0 would already show here as
        // NaN or infinity.
        const Vec3 reached = c.kind == Scale ? box->Rect().localScale : box->WorldPosition();
        EXPECT_TRUE(std::isfinite(reached.x) && std::isfinite(reached.y)) << c.kind << " " << c.amount;

        harness.StepSeconds(c.endsBy);
        EXPECT_EQ(calls, 1) << c.kind << " " << c.amount;
        EXPECT_EQ(c.kind == Scale ? box->Rect().localScale : box->WorldPosition(), c.target)
            << c.kind << " " << c.amount;
        harness.StepSeconds(1);
        EXPECT_EQ(calls, 1) << c.kind << " " << c.amount;
    }
}

TEST_F(ActionManagerTest, AMoveThatStartsOnTargetFinishesAtOnceWithoutCallback) {
    box->SetWorldPosition({5, 5, 0});
    bool called = false;
    // A gap of 0.0005 counts as arrived: no routine starts, the handle is empty and the callback
    // is dropped, so a caller cannot rely on it to continue. The box is still put on the target,
    // which the tolerance of 0.0001 can tell from its starting point.
    const auto handle = am->MoveOverSpeed(box, {5.0005f, 5, 0}, 10, [&] { called = true; });
    EXPECT_FALSE(handle);
    EXPECT_NEAR(box->WorldPosition().x, 5.0005f, 1e-4f);
    harness.StepFrames(4);
    EXPECT_FALSE(called);
}

TEST_F(ActionManagerTest, ValueTweensReportTheirEndLast) {
    std::vector<std::pair<float, bool>> lerp, towards, lerpNow;
    am->Lerp(0, 10, 1, [&](float v, bool end) { lerp.emplace_back(v, end); });
    am->Lerp(0, 10, 0, [&](float v, bool end) { lerpNow.emplace_back(v, end); });
    // Speed 2 with 0.25 s frames gives steps of 0.5: the reports are 0.5, 1, and 1 again with the
    // end flag. VectorMoveTowards has no flag and simply repeats its target.
    am->MoveTowards(0, 1, 2, [&](float v, bool end) { towards.emplace_back(v, end); });
    std::vector<Vec3> vector;
    am->VectorMoveTowards({0, 0, 0}, {1, 0, 0}, 2, [&](Vec3 v) { vector.push_back(v); });
    harness.StepSeconds(3);

    ASSERT_FALSE(lerp.empty());
    EXPECT_EQ(lerp.back(), std::make_pair(10.f, true));
    // Leaves out the last report, which carries the end flag. Writing i + 1 < size() avoids size()
    // - 1, which wraps around for an empty vector.
    for (std::size_t i = 0; i + 1 < lerp.size(); ++i) {
        EXPECT_FALSE(lerp[i].second);
        EXPECT_LE(lerp[i].first, 10.f);
        if (i > 0) {
            EXPECT_GE(lerp[i].first, lerp[i - 1].first);
        }
    }
    // Even with no duration the target is reported twice, first as a plain value and then as the
    // end.
    EXPECT_EQ(lerpNow, (std::vector<std::pair<float, bool>>{{10.f, false}, {10.f, true}}));
    EXPECT_EQ(towards, (std::vector<std::pair<float, bool>>{{0.5f, false}, {1.f, false}, {1.f, true}}));
    EXPECT_EQ(vector, (std::vector<Vec3>{{0.5f, 0, 0}, {1, 0, 0}, {1, 0, 0}}));
}

TEST_F(ActionManagerTest, PlayingAnAnimationAgainDropsTheFirstCallback) {
    engine::Animation* anim = SlidingBox();
    std::vector<std::string> done;
    am->PlayAnimation(anim, "slide", [&] { done.push_back("first"); });
    harness.StepFrame();
    // The empty name plays the default clip from its start. Clip and extra delay take 0.5 s each,
    // so the callback is due after about 1 s: not yet at 0.75, done at 1.25.
    am->PlayAnimation(
        anim, "", [&] { done.push_back("second"); }, 0.5f);

    harness.StepSeconds(0.75);
    EXPECT_TRUE(done.empty()); // clip over, callback delay still running
    harness.StepSeconds(0.5);
    EXPECT_EQ(done, std::vector<std::string>{"second"});
    harness.StepSeconds(1);
    EXPECT_EQ(done, std::vector<std::string>{"second"});
}

TEST_F(ActionManagerTest, StoppingAnAnimationCancelsItsCallbackAndCanResetIt) {
    engine::Animation* anim = SlidingBox();
    bool called = false;
    am->DelayPlayAnimation(0.5f, anim, "slide", [&] { called = true; });
    harness.StepFrame();
    EXPECT_FALSE(anim->IsPlaying());
    harness.StepSeconds(0.5);
    EXPECT_TRUE(anim->IsPlaying());
    EXPECT_GT(box->Rect().anchoredPosition.x, 0.f);

    // The second argument also rewinds: x was above 0 and is back at the clip's first key before
    // another frame is stepped.
    am->StopAnimation(anim, true, "");
    EXPECT_FALSE(anim->IsPlaying());
    EXPECT_EQ(box->Rect().anchoredPosition.x, 0.f);
    harness.StepSeconds(1);
    EXPECT_FALSE(called);
}

TEST_F(ActionManagerTest, ADelayProcessUnderAUsedKeyReplacesTheOldOne) {
    std::vector<std::string> ran;
    am->StartDelayProcess(
        1, [&] { ran.push_back("old"); }, "hint");
    harness.StepFrame();
    // The old delay was due 0.75 s from here, the new one is due after 1 s. An empty list at 0.75
    // therefore shows that the old one was cancelled.
    am->StartDelayProcess(
        1, [&] { ran.push_back("new"); }, "hint");
    EXPECT_TRUE(am->HasProcess("hint"));

    harness.StepSeconds(0.75);
    EXPECT_TRUE(ran.empty());
    harness.StepFrame();
    EXPECT_EQ(ran, std::vector<std::string>{"new"});
    EXPECT_FALSE(am->HasProcess("hint"));
}

TEST_F(ActionManagerTest, RepeatPeriodOneLimitThreeTicksFourTimesOnTheSecond) {
    std::vector<std::tuple<std::uint64_t, float, bool>> ticks;
    const std::uint64_t start = Frame();
    am->StartRepeatProcess(
        1, 3, [&](float s, bool end) { ticks.emplace_back(Frame() - start, s, end); }, "clock");
    harness.StepSeconds(5);

    using Tick = std::tuple<std::uint64_t, float, bool>;
    // The first tick comes within the starting call, the others four frames apart. A tick reports
    // the period times its number, so the first says 1. One period after the limit is reached, the
    // 3 is repeated with the end flag.
    EXPECT_EQ(ticks, (std::vector<Tick>{{0, 1.f, false}, {4, 2.f, false}, {8, 3.f, false}, {12, 3.f, true}}));
    // The key outlives the last tick: a finished repeat has to be stopped before HasProcess says
    // false.
    EXPECT_TRUE(am->HasProcess("clock"));
    am->StopProcess("clock");
    EXPECT_FALSE(am->HasProcess("clock"));
}

TEST_F(ActionManagerTest, StoppedProcessesNeverCallBack) {
    std::vector<float> ticks;
    // The first tick comes at once, so a single 0.5 is recorded before StopAllProcess ends the
    // repeat and both delays.
    am->StartRepeatProcess(
        0.5f, -1,
        [&](float s, bool) {
            ticks.push_back(s);
            if (s >= 1.f) am->StopProcess("self");
        },
        "self");
    bool delayed = false;
    am->StartDelayProcess(1, [&] { delayed = true; });
    am->StartDelayProcess(
        1, [&] { delayed = true; }, "named");
    am->StopAllProcess();
    harness.StepSeconds(2);

    EXPECT_EQ(ticks, std::vector<float>{0.5f});
    EXPECT_FALSE(delayed);
    EXPECT_FALSE(am->HasProcess("named"));

    // This time the callback stops its own process while it is being called. It adds 0.5 and 1 to
    // the earlier 0.5, and no tick follows in the remaining time.
    am->StartRepeatProcess(
        0.5f, -1,
        [&](float s, bool) {
            ticks.push_back(s);
            if (s >= 1.f) am->StopProcess("self");
        },
        "self");
    harness.StepSeconds(2);
    EXPECT_EQ(ticks, (std::vector<float>{0.5f, 0.5f, 1.f}));
    EXPECT_FALSE(am->HasProcess("self"));
}

TEST_F(ActionManagerTest, AFailingDelayCallbackIsContained) {
    // The exception must stay inside the manager: the later delay still runs, the key is freed and
    // the message becomes a warning.
    am->StartDelayProcess(
        0.25f, [] { throw std::runtime_error("boom"); }, "fails");
    bool after = false;
    am->StartDelayProcess(0.5f, [&] { after = true; });
    harness.StepSeconds(1);

    EXPECT_TRUE(after);
    EXPECT_FALSE(am->HasProcess("fails"));
    EXPECT_FALSE(harness.HasLog(engine::LogKind::Exception));
    EXPECT_TRUE(harness.HasLog(engine::LogKind::Warning, "boom"));
}

// [SECTION] owned work

/// One kind of timed work, started on `target` (a node with a 0.5 s clip "slide") for `owner`;
/// `calls` counts its callbacks.
struct WorkKind {
    const char* name;
    std::function<void(ActionManager*, ActionOwner, engine::Node* target, int* calls)> start;
};

engine::Animation* AnimationOf(engine::Node* node) { return node->GetComponent<engine::Animation>(); }

const WorkKind WORK_KINDS[] = {
    {"clip", [](ActionManager* am, ActionOwner o, engine::Node* t,
                int* calls) { am->PlayAnimation(o, AnimationOf(t), "slide", [calls] { ++*calls; }); }},
    {"delayed clip",
     [](ActionManager* am, ActionOwner o, engine::Node* t, int* calls) {
         am->DelayPlayAnimation(o, 0.5f, AnimationOf(t), "slide", [calls] { ++*calls; });
     }},
    {"move over speed",
     [](ActionManager* am, ActionOwner o, engine::Node* t, int* calls) {
         // The time depends on the distance, so the target is relative to the node: 100 units at
         // 100 per second last 1 s wherever it stands.
         am->MoveOverSpeed(o, t, t->WorldPosition() + Vec3{100, 0, 0}, 100, [calls] { ++*calls; });
     }},
    {"move over seconds",
     [](ActionManager* am, ActionOwner o, engine::Node* t, int* calls) {
         am->MoveOverSeconds(o, t, {100, 0, 0}, 1, [calls] { ++*calls; });
     }},
    {"scale over seconds",
     [](ActionManager* am, ActionOwner o, engine::Node* t, int* calls) {
         am->ScaleOverSeconds(o, t, {2, 2, 1}, 1, [calls] { ++*calls; });
     }},
    {"lerp", [](ActionManager* am, ActionOwner o, engine::Node*,
                int* calls) { am->Lerp(o, 0, 1, 1, [calls](float, bool) { ++*calls; }); }},
    {"move towards", [](ActionManager* am, ActionOwner o, engine::Node*,
                        int* calls) { am->MoveTowards(o, 0, 1, 1, [calls](float, bool) { ++*calls; }); }},
    {"vector move towards",
     [](ActionManager* am, ActionOwner o, engine::Node*, int* calls) {
         am->VectorMoveTowards(o, {0, 0, 0}, {1, 0, 0}, 1, [calls](Vec3) { ++*calls; });
     }},
    {"delay process", [](ActionManager* am, ActionOwner o, engine::Node*,
                         int* calls) { am->StartDelayProcess(o, 1, [calls] { ++*calls; }); }},
    {"repeat process", [](ActionManager* am, ActionOwner o, engine::Node*,
                          int* calls) { am->StartRepeatProcess(o, 0.5f, 1.5f, [calls](float, bool) { ++*calls; }); }},
};

TEST_F(ActionManagerTest, OwnedWorkStopsWithItsOwnerAndNeverCallsBack) {
    struct Owners {
        engine::Node* node;
        OwnerTag* component;
    };
    // Destroy only marks a node, while DestroyNow removes it on the spot. Work has to end at the
    // marking already, even when a parent is marked. In the first row the node lives on and just
    // its component goes.
    const struct {
        const char* how;
        bool nodeOwns; ///< the owner node itself, or a component on it
        std::function<void(ActionManager*, Owners)> stop;
    } ways[] = {
        {"component destroyed", false, [](ActionManager*, Owners o) { o.node->RemoveComponent(o.component); }},
        {"component's node marked for destruction", false, [](ActionManager*, Owners o) { o.node->Destroy(); }},
        {"component stopped", false, [](ActionManager* am, Owners o) { am->StopOwnedBy(o.component); }},
        {"node destroyed", true, [](ActionManager*, Owners o) { o.node->DestroyNow(); }},
        {"node marked for destruction", true, [](ActionManager*, Owners o) { o.node->Destroy(); }},
        {"node's parent marked for destruction", true, [](ActionManager*, Owners o) { o.node->Parent()->Destroy(); }},
        {"node stopped", true, [](ActionManager* am, Owners o) { am->StopOwnedBy(o.node); }},
    };
    for (const WorkKind& kind : WORK_KINDS) {
        for (const auto& way : ways) {
            const std::string what = std::string(kind.name) + ", " + way.how;
            engine::Node* holder = AddNode("Holder");
            // The extra level gives the row that destroys the parent a node other than the shared
            // Canvas.
            Owners doomed{holder->AddChild(std::make_unique<engine::Node>("Doomed")), nullptr};
            doomed.component = doomed.node->AddComponent<OwnerTag>();
            engine::Node* other = AddNode("Other");
            auto* otherComponent = other->AddComponent<OwnerTag>();
            const ActionOwner doomedOwner = way.nodeOwns ? ActionOwner(doomed.node) : ActionOwner(doomed.component);
            const ActionOwner otherOwner = way.nodeOwns ? ActionOwner(other) : ActionOwner(otherComponent);

            int calls[3] = {};
            // One target per start, because a second tween or clip on the same node would cancel
            // the first and spoil the count of three.
            engine::Node* targets[3];
            for (int i = 0; i < 3; ++i) {
                targets[i] = AddNode("Target");
                Sliding(targets[i]);
            }
            // Some ways destroy the holder. A NodeRef turns false when its node is gone, which a
            // raw pointer cannot tell, so the clean-up can skip it.
            const engine::NodeRef cleanup[] = {holder, other, targets[0], targets[1], targets[2]};
            const std::size_t pendingBefore = am->PendingCount();
            kind.start(am, doomedOwner, targets[0], &calls[0]);
            kind.start(am, otherOwner, targets[1], &calls[1]);
            // An empty owner makes this the manager's own work, which no destroyed node or
            // component may end.
            kind.start(am, {}, targets[2], &calls[2]);
            const std::size_t started = am->PendingCount() - pendingBefore;
            ASSERT_EQ(started, 3u) << what;
            harness.StepFrame();

            way.stop(am, doomed);
            EXPECT_EQ(am->PendingCount(), pendingBefore + 2) << what << ": stopped at once";
            // Value tweens and repeats have already reported by now; from zero, the counters show
            // just what comes after the stop.
            for (int& c : calls) c = 0;
            harness.StepSeconds(3);
            EXPECT_EQ(calls[0], 0) << what;
            EXPECT_GT(calls[1], 0) << what << ": another owner's work goes on";
            EXPECT_GT(calls[2], 0) << what << ": the manager's own work goes on";
            EXPECT_EQ(am->PendingCount(), 0u) << what << ": nothing left registered";

            for (engine::NodeRef n : cleanup)
                if (n) n->DestroyNow();
            harness.StepFrame();
        }
    }
}

TEST_F(ActionManagerTest, WorkForAnOwnerThatIsGoneDoesNothing) {
    engine::Node* marked = AddNode("Marked");
    auto* onMarked = marked->AddComponent<OwnerTag>();
    engine::Node* holder = AddNode("Holder");
    auto* removed = holder->AddComponent<OwnerTag>();
    // The component is removed while its node lives on; `marked` is still waiting for its
    // destruction, as no frame follows. The three owners below are thus gone in different ways.
    holder->RemoveComponent(removed);
    marked->Destroy();
    engine::Animation* anim = SlidingBox();
    const Vec3 position = box->WorldPosition();

    for (const ActionOwner owner : {ActionOwner(marked), ActionOwner(onMarked), ActionOwner(removed)}) {
        for (const WorkKind& kind : WORK_KINDS) {
            int calls = 0;
            kind.start(am, owner, box, &calls);
            // Checked straight after the start, since a repeat makes its first call inside it and
            // even that one must be held back.
            EXPECT_EQ(calls, 0) << kind.name;
            EXPECT_EQ(am->PendingCount(), 0u) << kind.name;
        }
    }
    EXPECT_FALSE(anim->IsPlaying());
    EXPECT_EQ(box->WorldPosition(), position);
    EXPECT_EQ(box->Rect().localScale, (Vec3{1, 1, 1}));
}

TEST_F(ActionManagerTest, StopByHandleEndsAnyFormAndItsRegistration) {
    engine::Node* owner = AddNode("Owner");
    std::vector<std::string> ran;
    const engine::RoutineHandle handles[] = {
        am->StartDelayProcess(
            1, [&] { ran.push_back("keyed delay"); }, "delay"),
        am->StartRepeatProcess(
            0.5f, -1, [&](float, bool) { ran.push_back("keyed repeat"); }, "repeat"),
        am->StartDelayProcess(owner, 1, [&] { ran.push_back("owned delay"); }),
        am->MoveOverSeconds(owner, box, {10, 0, 0}, 1, [&] { ran.push_back("owned tween"); }),
        am->Lerp(0, 1, 1, [&](float, bool) { ran.push_back("lerp"); }),
    };
    // The repeat has already ticked while it was being started, so the list is emptied to record
    // just calls made from here on.
    ran.clear();
    for (engine::RoutineHandle handle : handles) {
        ASSERT_TRUE(handle);
        am->Stop(handle);
        // PendingCount sees registrations only; a routine that ran on without one shows up here.
        EXPECT_FALSE(harness.GetEngine().Routines().IsRunning(handle));
    }
    EXPECT_FALSE(am->HasProcess("delay"));
    EXPECT_FALSE(am->HasProcess("repeat"));
    EXPECT_EQ(am->PendingCount(), 0u);

    // The tween table forgot it: a new tween on the box runs.
    bool moved = false;
    am->MoveOverSeconds(box, {0, 10, 0}, 0.5f, [&] { moved = true; });
    harness.StepSeconds(2);
    EXPECT_TRUE(ran.empty());
    EXPECT_TRUE(moved);

    // A finished keyed repeat stays registered until it is stopped, also by handle.
    const engine::RoutineHandle finished = am->StartRepeatProcess(0.25f, 0.5f, {}, "finished");
    harness.StepSeconds(1);
    ASSERT_TRUE(am->HasProcess("finished"));
    am->Stop(finished);
    EXPECT_FALSE(am->HasProcess("finished"));
}

TEST_F(ActionManagerTest, AKeyedProcessStoppedOutsideItsKeyIsNoLongerReported) {
    // A keyed process started without an owner is the manager's own work: StopOwnedBy({}) ends it
    // and spares the owner's delay, while StopAllProcess ends both. HasProcess must turn false at
    // once in all three rows, although StopProcess is not called.
    const struct {
        const char* how;
        std::function<void(ActionManager*, engine::RoutineHandle)> stop;
        bool ownedGoesOn;
    } ways[] = {
        {"the manager's own work stopped", [](ActionManager* am, engine::RoutineHandle) { am->StopOwnedBy({}); }, true},
        {"routine stopped directly", [](ActionManager* am, engine::RoutineHandle h) { am->StopRoutine(h); }, true},
        {"all processes stopped", [](ActionManager* am, engine::RoutineHandle) { am->StopAllProcess(); }, false},
    };
    engine::Node* owner = AddNode("Owner");
    for (const auto& way : ways) {
        bool keyedRan = false;
        int ownedCalls = 0;
        const engine::RoutineHandle keyed = am->StartDelayProcess(
            1, [&] { keyedRan = true; }, "hint");
        am->StartDelayProcess(owner, 0.5f, [&] { ++ownedCalls; });
        way.stop(am, keyed);
        EXPECT_FALSE(am->HasProcess("hint")) << way.how;
        harness.StepSeconds(2);
        EXPECT_FALSE(keyedRan) << way.how;
        EXPECT_EQ(ownedCalls, way.ownedGoesOn ? 1 : 0) << way.how;
        EXPECT_EQ(am->PendingCount(), 0u) << way.how;
    }
}

TEST_F(ActionManagerTest, OwnedWorkEndsWithTheManager) {
    engine::Node* owner = AddNode("Owner");
    bool ran = false;
    am->StartDelayProcess(owner, 0.5f, [&] { ran = true; });
    am->Lerp(owner, 0, 1, 1, [&](float, bool) { ran = true; });
    // The Lerp may have reported while it was being started; what counts is silence after the
    // manager is gone. The owner stays alive, so nothing else can end the work.
    ran = false;
    am->GetNode()->DestroyNow();
    harness.StepSeconds(2);
    EXPECT_FALSE(ran);
}

TEST_F(ActionManagerTest, TheBackStackRunsItsTopUntilItIsPopped) {
    BackStack stack;
    std::vector<std::string> ran;
    stack.Pop()();
    stack.Back();
    // Shows that SetBegin empties the stack first: the count below is 2, for home and page, not 3.
    stack.Push([&] { ran.push_back("stale"); });
    stack.SetBegin([&] { ran.push_back("home"); });
    // A plain Push adds no self-removal, so the handler pops itself, and does so while it is
    // running. Back has to allow the stack to change during its call.
    stack.Push([&] {
        ran.push_back("page");
        stack.Pop();
    });
    ASSERT_EQ(stack.Count(), 2u);

    stack.Back();
    stack.Back();
    stack.backEnable = false;
    stack.Back();
    EXPECT_EQ(ran, (std::vector<std::string>{"page", "home"}));
    EXPECT_EQ(stack.Count(), 1u);
}

} // namespace
