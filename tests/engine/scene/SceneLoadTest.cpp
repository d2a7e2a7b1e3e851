/*
 * Steps the engine frame by frame and checks in which frame a scene load or unload takes effect.
 * Valid asynchronous requests wait in one queue and finish, in request order, in the completion
 * stage of a later frame, while LoadSingle replaces the scenes before it returns. Each test starts
 * with Main booted and the Probe events cleared, so the recorded hooks are those the test itself
 * caused.
 */
#include "core/Component.h"
#include "scene/SceneManager.h"
#include "testing/Harness.h"
#include "testing/Probe.h"

#include <gtest/gtest.h>

using namespace engine;
using Labels = std::vector<std::string>;

namespace {

std::filesystem::path Fixtures() { return std::filesystem::path(__FILE__).parent_path().parent_path() / "fixtures"; }

class SceneLoading : public ::testing::Test {
protected:
    Harness h{{.assetsDir = Fixtures(), .echoLog = false}};
    SceneManager& scenes = h.Scenes();
    void SetUp() override {
        ASSERT_TRUE(h.Boot("Main"));
        Probe::Events().clear();
    }
    std::vector<std::string> Loaded() const {
        std::vector<std::string> out;
        for (auto& s : scenes.LoadedScenes()) out.push_back(s->Name());
        return out;
    }
};

TEST_F(SceneLoading, AsyncLoadsFinishInTheNextFramesCompletionStageInRequestOrder) {
    // Zero also means that nothing was requested yet, which limits the hook to one request. This
    // relies on the frame count being above zero when the hook first runs.
    std::uint64_t requestFrame = 0;
    std::vector<std::pair<std::uint64_t, bool>> seen; // (frame, Overlay loaded) at each completion stage
    int once = h.GetEngine().AddStageHook(Stage::Update, [&] {
        if (requestFrame) return;
        requestFrame = h.Clock().FrameCount();
        scenes.LoadAdditive("Overlay");
        scenes.LoadAdditive("Second");
    });
    h.GetEngine().AddStageHook(Stage::SceneCompletions,
                               [&] { seen.emplace_back(h.Clock().FrameCount(), scenes.IsLoaded("Overlay")); });
    h.StepFrames(3);
    h.GetEngine().RemoveStageHook(once);
    // One entry per frame: index 0 is the frame of the request and index 1 the frame after it.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_FALSE(seen[0].second) << "not in the frame it was requested";
    EXPECT_EQ(seen[1].first, requestFrame + 1);
    EXPECT_TRUE(seen[1].second) << "already done when the next frame's completion stage ends";
    EXPECT_EQ(Loaded(), (Labels{"Main", "Overlay", "Second"}));
    EXPECT_EQ(scenes.ActiveSceneName(), "Main");
    EXPECT_EQ(Probe::LabelsOf("OnCreate"), (Labels{"Overlay", "Second"})) << "inactive EventSystem waits";
}

TEST_F(SceneLoading, ARequestFromADispatchedActionStillWaitsForTheNextFrame) {
    std::shared_ptr<SceneOperation> op;
    h.GetEngine().GetDispatcher().Post([&] { op = scenes.LoadAdditive("Overlay"); });
    h.StepFrame(); // the action runs before this frame's completion stage
    ASSERT_TRUE(op);
    // This frame's completion stage came after the request and still left it alone. What counts is
    // the frame of the request, not the order of stages within it.
    EXPECT_FALSE(op->IsDone());
    h.StepFrame();
    EXPECT_TRUE(op->IsDone());
    EXPECT_TRUE(scenes.IsLoaded("Overlay"));
}

TEST_F(SceneLoading, HeldActivationWaitsForReleaseAndLaterRequestsQueueBehindIt) {
    auto single = scenes.LoadSingleAsync("Second", /*holdActivation=*/true);
    h.StepFrame();
    // Requested while the single load is held. It must not overtake, because the single load would
    // then remove the scene it had just added.
    auto overlay = scenes.LoadAdditive("Overlay");
    h.StepFrames(5);
    EXPECT_FALSE(single->IsDone());
    EXPECT_FALSE(overlay->IsDone());
    EXPECT_EQ(scenes.ActiveSceneName(), "Main");
    EXPECT_TRUE(Probe::LabelsOf("OnDestroy").empty());

    single->AllowActivation();
    EXPECT_FALSE(single->IsDone()) << "released, it completes in the next completion stage";
    h.StepFrame();
    EXPECT_TRUE(single->IsDone());
    EXPECT_TRUE(overlay->IsDone());
    // Both finish in the frame after the release. Second replaces Main first and Overlay is added
    // afterwards, so Overlay survives.
    EXPECT_EQ(Loaded(), (Labels{"Second", "Overlay"}));
    // Nodes are destroyed from the innermost outwards.
    EXPECT_EQ(Probe::LabelsOf("OnDestroy"), (Labels{"Button", "Panel", "Canvas"}));
}

TEST_F(SceneLoading, UnloadRemovesTheSceneOnALaterFrameAndReportsAMissingOne) {
    scenes.LoadAdditive("Overlay");
    h.StepFrame();
    auto op = scenes.Unload("Overlay");
    // Unload only queues the work, so the scene is still there until a frame is stepped.
    EXPECT_TRUE(scenes.IsLoaded("Overlay"));
    h.StepFrame();
    EXPECT_TRUE(op->IsDone());
    EXPECT_FALSE(op->Failed());
    EXPECT_FALSE(scenes.IsLoaded("Overlay"));
    EXPECT_EQ(Probe::LabelsOf("OnDestroy"), (Labels{"Overlay"}));

    auto again = scenes.Unload("Overlay");
    h.StepFrame();
    EXPECT_TRUE(again->IsDone());
    // Unloading a scene that is not loaded completes as a failed operation with a warning, so code
    // waiting for IsDone does not hang.
    EXPECT_TRUE(again->Failed());
    EXPECT_TRUE(h.HasLog(LogKind::Warning, "Overlay"));
}

TEST_F(SceneLoading, ALoadAndAnUnloadRequestedTogetherRunInRequestOrder) {
    scenes.LoadAdditive("Overlay");
    // Overlay is not loaded yet at this call. The request is valid because the scene is looked up
    // when its turn comes, after the load before it.
    scenes.Unload("Overlay");
    h.StepFrame();
    EXPECT_FALSE(scenes.IsLoaded("Overlay"));
    EXPECT_EQ(Probe::Events(),
              (Labels{"OnCreate:Overlay", "OnEnable:Overlay", "OnDisable:Overlay", "OnDestroy:Overlay"}));
}

TEST_F(SceneLoading, PersistentNodesSurviveSingleLoadsAndStayFindable) {
    auto manager = std::make_unique<Node>("(singleton) Manager");
    manager->AddComponent<Probe>()->label = "Manager";
    // Ownership moves to the scene manager, and the returned pointer is kept to compare with later
    // lookups.
    Node* managerNode = scenes.DontDestroyOnLoad(std::move(manager));
    Node* kept = h.Find("Canvas/Panel/Panel_Bottom/Button_Train");
    kept->SetPersistent(true);
    // The ids are taken before the load because the panel will be destroyed. FromId then returns
    // null for it, where an old pointer could not be tested.
    NodeId keptId = kept->Id(), panelId = h.Find("Canvas/Panel")->Id();

    ASSERT_TRUE(scenes.LoadSingle("Second"));
    EXPECT_EQ(Node::FromId(panelId), nullptr);
    EXPECT_EQ(Node::FromId(keptId), kept);
    EXPECT_EQ(Node::FromId(managerNode->Id()), managerNode);
    EXPECT_EQ(scenes.FindActive("(singleton) Manager"), managerNode);
    // The kept button is now found by its bare name, although the Canvas and panels that held it
    // are gone.
    EXPECT_EQ(scenes.FindActive("Button_Train"), kept);
    EXPECT_EQ(scenes.FindAll<Probe>(false).size(), 3u); // Second, Manager, Button
    EXPECT_EQ(Probe::LabelsOf("OnDestroy"), (Labels{"Panel", "Canvas"}));
    EXPECT_EQ(scenes.ActiveSceneName(), "Second");
}

TEST_F(SceneLoading, AMissingSceneFailsWithoutTouchingTheLoadedOnes) {
    EXPECT_FALSE(scenes.LoadSingle("Nope"));
    auto op = scenes.LoadSingleAsync("Nope");
    // A missing file is noticed at the request itself, so the operation has failed before any
    // frame is stepped.
    EXPECT_TRUE(op->IsDone());
    EXPECT_TRUE(op->Failed());
    EXPECT_FALSE(scenes.LoadSingle("Invalid"));
    h.StepFrame();
    EXPECT_EQ(Loaded(), (Labels{"Main"}));
    EXPECT_TRUE(h.HasLog(LogKind::Error, "Scenes/Nope"));
    EXPECT_TRUE(h.HasLog(LogKind::Error, "not valid JSON"));
    EXPECT_TRUE(Probe::LabelsOf("OnDestroy").empty());
}

// Replaces the scene it lives in while its own Update is still running.
struct Switcher : Component {
    ENGINE_COMPONENT(Switcher)
    int after = 0;
    void Update() override {
        if (!Engine::Current().Scenes().LoadSingle("Second")) return;
        ++after; // this component's scene was just replaced; it must still be safe to touch
    }
};

TEST_F(SceneLoading, ASceneMayReplaceItselfFromItsOwnUpdate) {
    h.Find("Canvas/Panel")->AddComponent<Switcher>();
    h.StepFrame();
    EXPECT_EQ(Loaded(), (Labels{"Second"}));
    EXPECT_EQ(Probe::LabelsOf("OnDestroy"), (Labels{"Button", "Panel", "Canvas"}));
    h.StepFrames(2);
    // The same path now leads to the Canvas of the new scene.
    EXPECT_EQ(h.Find("Canvas")->GetComponent<Probe>()->label, "Second");
}

TEST_F(SceneLoading, TheActiveSceneIsTheFirstLoadedOne) {
    scenes.LoadAdditive("Overlay");
    h.StepFrame();
    EXPECT_EQ(scenes.ActiveSceneName(), "Main");
    scenes.Unload("Main");
    h.StepFrame();
    EXPECT_EQ(scenes.ActiveSceneName(), "Overlay");
    EXPECT_EQ(scenes.FindActive("EventSystem"), nullptr);
    // The argument decides whether inactive nodes count. Overlay has two probes, one of them on an
    // inactive node, and Main's departure does not activate it.
    EXPECT_EQ(scenes.FindAll<Probe>(true).size(), 2u);
    EXPECT_EQ(scenes.FindAll<Probe>(false).size(), 1u);
}

} // namespace
