// The level-up banner: its timing (in-clips, the pause, done when the out-clips start, hidden when
// they end), the ways it stops without running done, and its texts.
#include "Scripts/Game/LevelUpBanner.h"
#include "Scripts/Utils/Lang.h"
#include "Scripts/Utils/NodeRefs.h"
#include "Scripts/Utils/Singleton.h"
#include "Scripts/Utils/SystemManager.h"
#include "anim/Animation.h"
#include "core/Json.h"
#include "testing/Harness.h"
#include "ui/Text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

// Builds a banner under a game node and counts the calls of its done callback. A test that calls
// Make more than once destroys the old canvas itself, because the pointer is overwritten.
class LevelUpBannerTest : public ::testing::Test {
protected:
    /// A game node on a canvas holding the banner template; the system value set first when given.
    LevelUpBanner* Make(const char* seconds = nullptr) {
        // Set before the template is instantiated, because the banner already holds its
        // levelUpSeconds when Make returns.
        if (seconds) SystemManager::Instance()->SetValue("level_up_seconds", seconds);
        canvas = harness.Scenes().DontDestroyOnLoad(
            harness.Scenes().Build(*engine::ParseJson(R"({"name": "Canvas", "components": [{"type": "Canvas"}],
                                   "children": [{"name": "Game"}]})"),
                                   "banner test"));
        // The banner hangs under Game rather than directly on the canvas, so a test can destroy
        // the game and take the banner with it.
        engine::Node* node = harness.Scenes().Instantiate("Prefabs/Game/LevelUpBanner", canvas->Find("Game"));
        return node ? node->GetComponent<LevelUpBanner>() : nullptr;
    }

    // A reference to a destroyed node yields null and counts as not shown.
    static bool Shown(engine::NodeRef ref) { return ref.Get() && ref.Get()->ActiveInHierarchy(); }

    // 1/64 s is exact in binary, so adding up frames brings no rounding error: 0.125 s is 8 frames
    // and 0.5 s is 32.
    engine::Harness harness{{.frameSeconds = 1.f / 64.f, .echoLog = false}};
    engine::Node* canvas = nullptr;
    int done = 0;
};

TEST_F(LevelUpBannerTest, ShowsLeavesAfterTheSecondsAndCallsDoneAsTheOutClipsStart) {
    LevelUpBanner* banner = Make("1.5");
    ASSERT_NE(banner, nullptr);
    EXPECT_FLOAT_EQ(banner->levelUpSeconds, 1.5f);
    EXPECT_FALSE(banner->IsShowing());
    EXPECT_FALSE(Shown(banner->centerText));
    EXPECT_FALSE(Shown(banner->levelText));

    banner->Show("變4顆", [&] { ++done; });
    EXPECT_TRUE(banner->IsShowing());
    EXPECT_TRUE(Shown(banner->centerText));
    EXPECT_TRUE(Shown(banner->levelText));
    EXPECT_EQ(banner->levelText.Get()->GetComponent<engine::Text>()->text, "變4顆");
    EXPECT_TRUE(ComponentOf<engine::Animation>(banner->centerText)->IsPlaying("level_up_in_1"));
    EXPECT_TRUE(ComponentOf<engine::Animation>(banner->levelText)->IsPlaying("level_up_in_2"));

    // With a pause of 1.5 s, done must still be waiting after 1.4 s and have run after 1.525 s.
    harness.StepSeconds(1.4);
    EXPECT_EQ(done, 0);
    harness.StepSeconds(0.125);
    EXPECT_EQ(done, 1);
    EXPECT_TRUE(ComponentOf<engine::Animation>(banner->centerText)->IsPlaying("level_up_out_1"));
    EXPECT_TRUE(ComponentOf<engine::Animation>(banner->levelText)->IsPlaying("level_up_out_2"));
    // Done has run, but the banner counts as showing until the out-clips end.
    EXPECT_TRUE(banner->IsShowing());
    EXPECT_TRUE(Shown(banner->levelText));

    harness.StepSeconds(0.5);
    EXPECT_FALSE(banner->IsShowing());
    EXPECT_FALSE(Shown(banner->centerText));
    EXPECT_FALSE(Shown(banner->levelText));
    // Further time must not bring a second call.
    harness.StepSeconds(2);
    EXPECT_EQ(done, 1);
}

TEST_F(LevelUpBannerTest, StoppedBannersNeverCallDone) {
    const struct {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing; the banner and
        // the canvas come in as arguments.
        void (*stop)(LevelUpBanner*, engine::Node* canvas);
    } cases[] = {
        {"hidden", [](LevelUpBanner* b, engine::Node*) { b->Hide(); }},
        {"banner destroyed", [](LevelUpBanner* b, engine::Node*) { b->GetNode()->Destroy(); }},
        {"game destroyed", [](LevelUpBanner*, engine::Node* c) { c->Find("Game")->Destroy(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        done = 0;
        LevelUpBanner* banner = Make();
        ASSERT_NE(banner, nullptr);
        banner->Show("", [&] { ++done; });
        // Half a second is inside the default pause of one second, so each case stops the banner
        // before done is due.
        harness.StepSeconds(0.5);
        // Taken before the stop, since the banner pointer may not be used once its node is
        // destroyed; the reference can still be asked.
        const engine::NodeRef center = banner->centerText;
        c.stop(banner, canvas);
        // Where the node is gone there is nothing left to ask; where it still exists it must be
        // hidden.
        if (center.Get()) {
            EXPECT_FALSE(Shown(center));
        }
        harness.StepSeconds(3);
        EXPECT_EQ(done, 0);
        // Removes this case's whole tree before the next Make puts a new canvas in the same
        // pointer.
        canvas->Destroy();
        harness.StepFrame();
    }
}

TEST_F(LevelUpBannerTest, ShowingAgainRestartsAndOnlyTheLastDoneRuns) {
    LevelUpBanner* banner = Make();
    ASSERT_NE(banner, nullptr);
    int first = 0;
    banner->Show("a", [&] { ++first; });
    // The pause is one second, so the first done would be due at 1 s. The second Show at 0.75 s
    // moves the end to 1.75 s: nothing has run at 1.5 s, and only the second done at 2 s.
    harness.StepSeconds(0.75);
    banner->Show("b", [&] { ++done; });
    harness.StepSeconds(0.75);
    EXPECT_EQ(first + done, 0);
    harness.StepSeconds(0.5);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(done, 1);
}

TEST_F(LevelUpBannerTest, DoneMayShowTheBannerAgain) {
    LevelUpBanner* banner = Make();
    ASSERT_NE(banner, nullptr);
    // The inner Show runs inside the first done, at about 1 s, just as the out-clips start. The
    // old run must then not hide the banner: at 1.5 s it still shows "4", the inner done comes at
    // about 2 s, and half a second later it is hidden.
    banner->Show("3", [&] { banner->Show("4", [&] { ++done; }); });
    harness.StepSeconds(1.5);
    EXPECT_TRUE(banner->IsShowing());
    EXPECT_TRUE(Shown(banner->levelText));
    EXPECT_EQ(banner->levelText.Get()->GetComponent<engine::Text>()->text, "4");
    harness.StepSeconds(0.75);
    EXPECT_EQ(done, 1);
    harness.StepSeconds(0.5);
    EXPECT_FALSE(banner->IsShowing());
}

TEST_F(LevelUpBannerTest, SecondsFromTheSystemValue) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Negative values become 0, while NaN and infinity fall back to the default of 1 s; a zero is
    // kept as it is.
    const struct {
        float value;
        float seconds;
    } cases[] = {{2.5f, 2.5f}, {0, 0}, {-3, 0}, {nan, 1}, {std::numeric_limits<float>::infinity(), 1}};
    for (const auto& c : cases) EXPECT_FLOAT_EQ(LevelUpBanner::UsableSeconds(c.value), c.seconds) << c.value;

    // With no system value set, the banner takes the default.
    LevelUpBanner* banner = Make();
    ASSERT_NE(banner, nullptr);
    EXPECT_FLOAT_EQ(banner->levelUpSeconds, 1.f);
    canvas->Destroy();
    harness.StepFrame();
    banner = Make("-2");
    ASSERT_NE(banner, nullptr);
    EXPECT_FLOAT_EQ(banner->levelUpSeconds, 0.f);
    // A pause of zero still ends in a call of done, within two frames.
    banner->Show("", [&] { ++done; });
    harness.StepFrames(2);
    EXPECT_EQ(done, 1);
}

TEST_F(LevelUpBannerTest, CentreTextFromTheStringTable) {
    LevelUpBanner* banner = Make();
    ASSERT_NE(banner, nullptr);
    auto* text = banner->centerText.Get()->GetComponentInChildren<engine::Text>(true);
    ASSERT_NE(text, nullptr);
    // Show accepts a null callback. No frames are stepped in this test, so the texts must be set
    // by Show itself.
    banner->Show("", nullptr);
    EXPECT_EQ(text->text, "升級！");
    ASSERT_TRUE(Lang::Instance()->LoadAsset("English"));
    // The centre text is looked up again on each Show, so a language loaded in between appears
    // without a new banner.
    banner->Show("", nullptr);
    EXPECT_EQ(text->text, "Level up!");
}

} // namespace
