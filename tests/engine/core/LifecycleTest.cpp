/*
 * Loads fixture scenes into a harness engine, steps its frames by hand and checks when component
 * hooks run and in what order. Probe components append "Hook:Label" strings to one static event
 * list, which the tests read back either whole or filtered by hook. Because that list outlives
 * each test, it is cleared in SetUp and again wherever a test wants to see only the effects of its
 * next call. Some hooks run inside the call that causes them, others wait for StepFrame, and many
 * checks sit between the two to tell them apart.
 */
#include "core/Component.h"
#include "scene/SceneManager.h"
#include "testing/Harness.h"
#include "testing/Probe.h"

#include <gtest/gtest.h>

using namespace engine;
using Labels = std::vector<std::string>;

namespace {

// Goes up two levels from this source file, so tests/engine/core/LifecycleTest.cpp gives
// tests/engine/fixtures.
std::filesystem::path Fixtures() { return std::filesystem::path(__FILE__).parent_path().parent_path() / "fixtures"; }

class Lifecycle : public ::testing::Test {
protected:
    Harness h{{.assetsDir = Fixtures(), .echoLog = false}};
    void SetUp() override {
        Probe::Events().clear();
        // The flag is static like the event list. Left on, it would add Update and LateUpdate
        // entries to the exact lists that other tests compare.
        Probe::RecordFrames() = false;
    }
    void TearDown() override { Probe::RecordFrames() = false; }
};

TEST_F(Lifecycle, CreateRunsParentFirstAndWaitsForInactiveNodes) {
    ASSERT_TRUE(h.LoadScene("Main"));
    EXPECT_EQ(Probe::LabelsOf("OnCreate"), (Labels{"Canvas", "Panel", "Button"}));
    EXPECT_TRUE(Probe::LabelsOf("OnStart").empty()) << "start waits for the frame";
    h.StepFrame();
    EXPECT_EQ(Probe::LabelsOf("OnStart"), (Labels{"Canvas", "Panel", "Button"}));

    Probe::Events().clear();
    // Activation works within the call, with no frame needed, and finishes one node before going
    // to the next: Hidden gets both OnCreate and OnEnable before its child gets either. OnStart
    // still waits for a frame.
    h.Find("Canvas/Hidden")->SetActive(true);
    EXPECT_EQ(Probe::Events(),
              (Labels{"OnCreate:Hidden", "OnEnable:Hidden", "OnCreate:HiddenChild", "OnEnable:HiddenChild"}));
    h.StepFrame();
    EXPECT_EQ(Probe::LabelsOf("OnStart"), (Labels{"Hidden", "HiddenChild"}));
}

TEST_F(Lifecycle, StartPrecedesTheFirstUpdateAndDisabledComponentsWait) {
    ASSERT_TRUE(h.LoadScene("Second"));
    auto* probe = h.Find("Canvas")->GetComponent<Probe>();
    probe->SetEnabled(false);
    Probe::RecordFrames() = true;
    h.StepFrames(2);
    EXPECT_EQ(probe->updates, 0);
    EXPECT_TRUE(Probe::LabelsOf("OnStart").empty()) << "a disabled component does not start";
    // Drops the OnCreate, OnEnable and OnDisable entries so far, so the list below holds just what
    // enabling and one frame add.
    Probe::Events().clear();
    probe->SetEnabled(true);
    h.StepFrame();
    EXPECT_EQ(Probe::Events(), (Labels{"OnEnable:Second", "OnStart:Second", "Update:Second", "LateUpdate:Second"}));
    probe->SetEnabled(false);
    h.StepFrame();
    // Still 1 from the enabled frame: the frame stepped after disabling added no update.
    EXPECT_EQ(probe->updates, 1);
    EXPECT_EQ(Probe::Events().back(), "OnDisable:Second");
}

TEST_F(Lifecycle, DestroyWaitsForTheEndOfTheFrameAndRunsChildrenFirst) {
    ASSERT_TRUE(h.LoadScene("Main"));
    h.StepFrame();
    Probe::Events().clear();
    Node* panel = h.Find("Canvas/Panel");
    // The id is read while the node exists, because the panel pointer must not be followed after
    // the frame that removes it.
    NodeId id = panel->Id();
    panel->Destroy();
    // Destroy disables at the call, parent first, while OnDestroy comes at the end of the frame,
    // children first. In between, path lookup still finds the node but FindActive does not.
    EXPECT_EQ(Probe::LabelsOf("OnDisable"), (Labels{"Panel", "Button"}));
    EXPECT_TRUE(Probe::LabelsOf("OnDestroy").empty());
    EXPECT_EQ(h.Find("Canvas/Panel"), panel) << "still reachable by path until the frame ends";
    EXPECT_EQ(h.Scenes().FindActive("Panel"), nullptr);
    h.StepFrame();
    EXPECT_EQ(Probe::LabelsOf("OnDestroy"), (Labels{"Button", "Panel"}));
    EXPECT_EQ(Node::FromId(id), nullptr);
    EXPECT_EQ(h.FindOrNull("Canvas/Panel"), nullptr);
}

TEST_F(Lifecycle, ReplacingTheSceneDestroysOnlyWhatWasCreated) {
    ASSERT_TRUE(h.LoadScene("Main"));
    Probe::Events().clear();
    // Loading replaces the old scene within the call, so its OnDestroy entries are there without a
    // frame step, deepest node first.
    ASSERT_TRUE(h.LoadScene("Second"));
    // The hidden probes never ran OnCreate, so they get no OnDestroy either.
    EXPECT_EQ(Probe::LabelsOf("OnDestroy"), (Labels{"Button", "Panel", "Canvas"}));
    EXPECT_EQ(Probe::LabelsOf("OnCreate"), (Labels{"Second"}));
}

// DestroyNow is the last statement in Update, so nothing here uses the component once its node has
// been destroyed.
struct SelfDestroyer : Component {
    ENGINE_COMPONENT(SelfDestroyer)
    void Update() override { GetNode()->DestroyNow(); }
};

TEST_F(Lifecycle, ANodeMayDestroyItselfAtOnceFromItsOwnUpdate) {
    ASSERT_TRUE(h.LoadScene("Main"));
    Node* victim = h.Find("Canvas/Panel");
    victim->AddComponent<SelfDestroyer>();
    h.StepFrame();
    EXPECT_EQ(h.FindOrNull("Canvas/Panel"), nullptr);
    // Despite the variable's name this is the Probe on Canvas. The button's own Probe sat below
    // Panel and went with it.
    auto* button = h.Find("Canvas")->GetComponent<Probe>();
    int before = button->updates;
    h.StepFrame();
    EXPECT_EQ(button->updates, before + 1) << "the rest of the tree keeps updating";
}

TEST_F(Lifecycle, RemovingAComponentRunsItsHooksAndLeavesTheNode) {
    ASSERT_TRUE(h.LoadScene("Second"));
    Node* canvas = h.Find("Canvas");
    Probe::Events().clear();
    canvas->RemoveComponent(canvas->GetComponent<Probe>());
    EXPECT_EQ(Probe::Events(), (Labels{"OnDisable:Second", "OnDestroy:Second"}));
    EXPECT_EQ(canvas->GetComponent<Probe>(), nullptr);
    // Nothing is compared after this step; it runs a frame over a node whose component list has
    // just shrunk.
    h.StepFrame();
}

TEST_F(Lifecycle, ExceptionsInHooksAreLoggedAsFailuresAndFramesGoOn) {
    ASSERT_TRUE(h.LoadScene("Main"));
    auto* thrower = h.Find("Canvas/Panel")->GetComponent<Probe>();
    thrower->throwIn = "Update";
    auto* other = h.Find("Canvas/Panel/Panel_Bottom/Button_Train")->GetComponent<Probe>();
    h.GetEngine().GetDispatcher().Post([] { throw std::logic_error("dispatched boom"); });
    // Posted after the throwing callback, so it shows that one failure does not drop the rest of
    // the queue.
    bool secondRan = false;
    h.GetEngine().GetDispatcher().Post([&] { secondRan = true; });
    // Throws an int, which is not a std::exception, so the handler around stage hooks must also
    // catch values that carry no message. The log entry is recognised by the stage name instead.
    h.GetEngine().AddStageHook(Stage::Layout, [] { throw 42; });
    h.StepFrames(2);

    auto failures = h.LogsWith(LogKind::Exception, "Update of Probe on 'Canvas/Panel'");
    ASSERT_EQ(failures.size(), 2u) << "one per frame";
    EXPECT_NE(failures[0].text.find("probe threw in Update"), std::string::npos);
    EXPECT_FALSE(failures[0].stack.empty());
    EXPECT_TRUE(h.HasLog(LogKind::Exception, "dispatched boom"));
    EXPECT_TRUE(h.HasLog(LogKind::Exception, "stage Layout"));
    EXPECT_TRUE(secondRan);
    EXPECT_EQ(other->updates, 2);
    // The throwing component is not switched off after its first failure: Update is called in both
    // frames, and the count goes up although each call throws.
    EXPECT_EQ(thrower->updates, 2);
}

struct PauseTimer : Component {
    ENGINE_COMPONENT(PauseTimer)
    double pausedAt = -1, away = -1;
    // Relies on OnPause(true) coming first, since the time away is measured from pausedAt.
    void OnPause(bool paused) override {
        if (paused) pausedAt = Time::realtimeSinceStartup();
        else away = Time::realtimeSinceStartup() - pausedAt;
    }
};

TEST_F(Lifecycle, PausingTellsActiveComponentsAndOnlyRealTimeMovesInTheBackground) {
    ASSERT_TRUE(h.LoadScene("Main"));
    auto* timer = h.Find("Canvas")->AddComponent<PauseTimer>();
    h.StepFrame();
    Probe::Events().clear();
    double game = h.Clock().GameTime();
    // One call gives both hooks, with 5 seconds of real time between them. The hidden probes are
    // not told.
    h.Pause(5);
    EXPECT_EQ(Probe::LabelsOf("OnPause(true)"), (Labels{"Canvas", "Panel", "Button"}));
    EXPECT_EQ(Probe::LabelsOf("OnPause(false)"), (Labels{"Canvas", "Panel", "Button"}));
    EXPECT_DOUBLE_EQ(timer->away, 5) << "real time has moved on when the app comes back";
    EXPECT_DOUBLE_EQ(h.Clock().GameTime(), game);

    h.GetEngine().SetPaused(true);
    h.StepFrame();
    EXPECT_DOUBLE_EQ(h.Clock().GameTime(), game) << "frames while paused add no game time";
    h.GetEngine().SetPaused(false);
    h.StepFrame();
    // One frame after resuming adds one frame's length, so the paused time is not caught up.
    EXPECT_NEAR(h.Clock().GameTime() - game, h.Clock().FrameSeconds(), 1e-6);
}

} // namespace
