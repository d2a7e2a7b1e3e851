/*
 * Drives Utils::FadeScene from the demo screens and watches the cover, the active scene and the
 * requested scene name as time is stepped. A faded change covers the old screen, switches after
 * 0.4 seconds and uncovers the new one, with the SceneLoader node of the current screen doing the
 * work. The other cases cover a second request during a change, a screen without a loader, a
 * change without fading and a scene that fails to load.
 */
#include "TransitionFixture.h"

#include "Scripts/Loading/SceneLoader.h"
#include "testing/InputDriver.h"
#include "ui/OpacityGroup.h"

namespace {

TEST_F(TransitionTest, TheButtonClicksThenCoversTheScreenUntilTheNextOneTakesOverAndUncovers) {
    harness.StepSeconds(1); // the opening reveal is over
    ASSERT_FALSE(Covering());
    engine::InputDriver input(harness);
    ASSERT_TRUE(input.Tap("Canvas/Button_Next"));
    const double tapped = Now();

    const auto& played = engine::AudioSystem::Get()->Null()->Played();
    ASSERT_FALSE(played.empty());
    EXPECT_EQ(played.back().clip, "Sounds/click");
    // The requested name is set as soon as the change starts, well before the new scene is active.
    EXPECT_EQ(Utils::Instance()->currentSceneName, "DemoB");
    EXPECT_TRUE(Covering());

    harness.StepSeconds(0.125);
    Screenshot("transition_covering");
    const float coverAlpha = Cover()->GetComponent<engine::OpacityGroup>()->alpha;
    EXPECT_GT(coverAlpha, 0.f);
    EXPECT_LT(coverAlpha, 1.f);

    ASSERT_TRUE(harness.StepUntil([&] { return ActiveScene() == "DemoB"; }, 32));
    EXPECT_GE(Now() - tapped, 0.4 - 1e-6) << "the next screen took over before the transition time";
    // Three frames of slack, since the switch can happen only on a frame boundary after the 0.4
    // seconds.
    EXPECT_LT(Now() - tapped, 0.4 + 3 * FRAME);
    EXPECT_TRUE(Covering()) << "the new screen opens covered";

    // Still covered 0.1875 s after the switch and clear 0.25 s later, so uncovering ends between
    // 0.1875 and 0.4375 s.
    harness.StepSeconds(0.1875);
    Screenshot("transition_uncovering");
    EXPECT_TRUE(Covering());
    harness.StepSeconds(0.25);
    EXPECT_FALSE(Covering());
    Screenshot("transition_done");
}

TEST_F(TransitionTest, ASecondFadeWhileLoadingIsIgnored) {
    Utils::Instance()->FadeScene("DemoB", true);
    Utils::Instance()->FadeScene("Gallery", true);
    harness.StepSeconds(1);
    EXPECT_EQ(ActiveScene(), "DemoB");
    EXPECT_EQ(Utils::Instance()->currentSceneName, "Gallery") << "the last screen asked for";
}

TEST_F(TransitionTest, AFadeOnAScreenWithoutSceneLoaderChangesNothing) {
    harness.Find("Canvas/SceneLoader")->DestroyNow();
    Utils::Instance()->FadeScene("DemoB", true);
    harness.StepSeconds(1);
    EXPECT_EQ(ActiveScene(), "DemoA");
    EXPECT_TRUE(harness.HasLog(engine::LogKind::Warning, "no active \"SceneLoader\""));
}

// No frame is stepped between call and check: without fading the switch is done when FadeScene
// returns.
TEST_F(TransitionTest, AChangeWithoutFadingHappensAtOnce) {
    Utils::Instance()->FadeScene("DemoB", false);
    EXPECT_EQ(ActiveScene(), "DemoB");
    EXPECT_EQ(Utils::Instance()->sceneFadeState, 1);
}

TEST_F(TransitionTest, AScreenThatCannotLoadLeavesThisOneUsable) {
    harness.StepSeconds(1);
    Utils::Instance()->FadeScene("NoSuchScene", true);
    harness.StepSeconds(1);
    EXPECT_EQ(ActiveScene(), "DemoA");
    EXPECT_FALSE(Covering()) << "the user is left behind the transition picture";
    EXPECT_FALSE(harness.Find("Canvas/SceneLoader")->GetComponent<SceneLoader>()->IsLoading());

    // Proves that the failed load released the loader; if it still counted as loading, this
    // request would be ignored.
    Utils::Instance()->FadeScene("DemoB", true);
    harness.StepSeconds(1);
    EXPECT_EQ(ActiveScene(), "DemoB");
}

} // namespace
