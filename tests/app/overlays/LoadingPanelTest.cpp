// The loading overlay: its states, the input it switches off and on, and the detail text.
#include "OverlayFixture.h"

#include <thread>

using State = LoadingPanel::State;

namespace {

TEST_F(OverlayTest, ShowBlocksInputUntilCloseAndTheOverlayComesAndGoes) {
    LoadingPanel::Show();
    EXPECT_FALSE(baseDispatcher->Enabled()) << "input goes off at once";
    EXPECT_EQ(LoadingPanel::CurrentState(), State::Opening);
    EXPECT_TRUE(LoadingPanel::IsShow());
    harness.StepFrame();
    EXPECT_TRUE(Loaded("Loading"));
    EXPECT_EQ(LoadingPanel::CurrentState(), State::Open);

    TapBase();
    EXPECT_EQ(baseClicks, 0) << "a tap under the overlay reaches nothing";

    LoadingPanel::Close();
    EXPECT_TRUE(baseDispatcher->Enabled()) << "input comes back at once";
    EXPECT_EQ(LoadingPanel::CurrentState(), State::Close);
    EXPECT_FALSE(LoadingPanel::IsShow());
    harness.StepFrame();
    EXPECT_FALSE(Loaded("Loading"));
    TapBase();
    EXPECT_EQ(baseClicks, 1);
}

TEST_F(OverlayTest, ShowThenCloseInOneFrameComesUpForOneFrameAndRemovesItself) {
    LoadingPanel::Show();
    LoadingPanel::Close();
    EXPECT_TRUE(baseDispatcher->Enabled());
    EXPECT_EQ(LoadingPanel::CurrentState(), State::Closing);
    EXPECT_FALSE(LoadingPanel::IsShow());
    harness.StepFrame();
    EXPECT_TRUE(Loaded("Loading")) << "up for one frame";
    EXPECT_EQ(LoadingPanel::CurrentState(), State::Close);
    harness.StepFrame();
    EXPECT_FALSE(Loaded("Loading"));
    EXPECT_TRUE(baseDispatcher->Enabled());
}

TEST_F(OverlayTest, AShowWhileClosingKeepsTheOverlayThatIsLoading) {
    LoadingPanel::Show();
    LoadingPanel::Close();
    LoadingPanel::Show();
    EXPECT_EQ(LoadingPanel::CurrentState(), State::Opening);
    EXPECT_FALSE(baseDispatcher->Enabled());
    harness.StepFrames(3);
    EXPECT_TRUE(Loaded("Loading"));
    EXPECT_EQ(LoadingPanel::CurrentState(), State::Open);
    EXPECT_EQ(harness.Scenes().LoadedScenes().size(), 1u) << "one overlay, not two";
}

TEST_F(OverlayTest, AShowRightAfterACloseBringsUpAFreshOverlay) {
    LoadingPanel::Show();
    harness.StepFrame();
    engine::NodeId first = InScene("Loading", "")->Id();
    LoadingPanel::Close();
    LoadingPanel::Show();
    EXPECT_EQ(LoadingPanel::CurrentState(), State::Opening);
    harness.StepFrame();
    ASSERT_TRUE(Loaded("Loading"));
    EXPECT_NE(InScene("Loading", "")->Id(), first);
    EXPECT_EQ(LoadingPanel::CurrentState(), State::Open);
    EXPECT_EQ(harness.Scenes().LoadedScenes().size(), 1u);
}

TEST_F(OverlayTest, CloseWithNoOverlayOnlyReenablesInput) {
    LoadingPanel::Close();
    harness.StepFrame();
    EXPECT_EQ(LoadingPanel::CurrentState(), State::Close);
    EXPECT_FALSE(Loaded("Loading"));
    EXPECT_TRUE(baseDispatcher->Enabled());

    // A dispatcher switched off by someone else is not the overlay's to switch on.
    baseDispatcher->SetEnabled(false);
    LoadingPanel::Show();
    LoadingPanel::Close();
    EXPECT_FALSE(baseDispatcher->Enabled());
}

TEST_F(OverlayTest, TheDetailTextFollowsShowAndSetDetail) {
    auto detail = [&] { return InScene("Loading", "Panel_Loading/Text_Detail")->GetComponent<engine::Text>(); };
    LoadingPanel::Show();
    LoadingPanel::SetDetail("連線中");
    harness.StepFrame();
    EXPECT_EQ(detail()->text, "連線中") << "kept until the overlay is up";
    EXPECT_TRUE(Visible("Loading", "Panel_Loading/Text_Detail"));

    LoadingPanel::Show("上傳成績");
    LoadingPanel::Show("");
    EXPECT_EQ(detail()->text, "連線中") << "handed to the next frame";
    harness.StepFrame();
    EXPECT_EQ(detail()->text, "上傳成績") << "an empty text leaves the detail alone";
    EXPECT_EQ(harness.Scenes().LoadedScenes().size(), 1u);

    LoadingPanel::Close();
    harness.StepFrame();
    LoadingPanel::Show();
    harness.StepFrame();
    EXPECT_EQ(detail()->text, "") << "a close forgets the detail";
    EXPECT_FALSE(Visible("Loading", "Panel_Loading/Text_Detail"));
}

TEST_F(OverlayTest, AScreenChangeThatTakesTheOverlayAwayLetsTheNextShowBringItBack) {
    LoadingPanel::Show();
    harness.StepFrame();
    ASSERT_TRUE(harness.LoadScene("Gallery")); // replaces every scene, the overlay too
    EXPECT_FALSE(LoadingPanel::IsShow());
    LoadingPanel::Close();
    EXPECT_TRUE(baseDispatcher->Enabled()) << "the persistent screen's dispatcher is back";

    LoadingPanel::Show();
    harness.StepFrame();
    EXPECT_TRUE(Loaded("Loading"));
    EXPECT_EQ(LoadingPanel::CurrentState(), State::Open);
}

TEST_F(OverlayTest, ShowAndCloseFromAWorkerThreadTakeEffectOnTheMainThread) {
    std::thread([] { LoadingPanel::Show(); }).join();
    EXPECT_TRUE(baseDispatcher->Enabled()) << "scenes and dispatchers are touched on the main thread only";
    harness.StepFrame();
    EXPECT_TRUE(LoadingPanel::IsShow());
    EXPECT_FALSE(baseDispatcher->Enabled());
    harness.StepFrame();
    EXPECT_TRUE(Loaded("Loading"));

    std::thread([] {
        LoadingPanel::SetDetail("請稍候");
        LoadingPanel::Close();
    }).join();
    harness.StepFrames(2);
    EXPECT_FALSE(Loaded("Loading"));
    EXPECT_TRUE(baseDispatcher->Enabled());
}

} // namespace
