// Screenshots of the training tab in both languages and of an introduction page with its dots,
// on the reference server's catalogue, written to $TRAIN_SCREENSHOT_DIR when it is set. The
// frames are checked for what must be on them either way.
#include "TrainFixture.h"

#include "Language/LanguageInfo.h"
#include "Scripts/Game/GameQuickStart.h"
#include "Scripts/GameIntro.h"
#include "Scripts/HomePanel.h"
#include "ui/Image.h"

#include <fstream>

namespace traintest {
namespace {

class TrainScreenshotTest : public TrainTest, public ::testing::WithParamInterface<const char*> {
protected:
    /// The stored language and the texts of `language`, with the server's catalogue in it.
    void UseLanguage(const std::string& language) {
        Stored().SetString(Define::PP_Language, language);
        ASSERT_TRUE(Lang::Instance()->LoadAsset(language));
        LanguageService::Instance().SetLanguage(LanguageInfo(language));
        ASSERT_TRUE(GameQuickStart::Prepare(0, GameQuickStart::DefaultCatalogueDir()));
        TheRoom().Clear();
    }
};

TEST_P(TrainScreenshotTest, TheHomeScreensChallengeAndTrainingTabs) {
    const std::string language = GetParam();
    Stored().SetString("account", "amy");
    UseLanguage(language);
    std::ifstream slogans(GameQuickStart::DefaultCatalogueDir() / "slogans.json");
    const engine::JsonValue all = engine::JsonValue::parse(slogans);
    SystemManager::Instance()->AddSlogan(all[language == "English" ? "en" : "zh-TW"][0].get<std::string>());
    // A later opening in the process: only the initial fill runs (no update, enter or news).
    HomePanel::Hand().isInit = true;
    HomePanel::Hand().isFirstNewsLoad = true;
    // A challenge begun with one game played shows its progress.
    Stored().SetString(Define::PP_ChallengeIndexs, "9-12");
    ASSERT_TRUE(harness.Boot(Define::SCENE_MAIN));
    harness.StepSeconds(REVEAL_SECONDS);
    HomePanel* home = harness.Scenes().FindFirst<HomePanel>(true);
    ASSERT_TRUE(home && Train());
    EXPECT_TRUE(harness.Find("Canvas/Panel/Panel_Home/Button_Play")->ActiveInHierarchy());
    engine::Node* progress = harness.Find("Canvas/Panel/Panel_Home/Image_Challenge/Text_Progress");
    EXPECT_TRUE(progress->ActiveInHierarchy());
    EXPECT_EQ(TextOf(progress), language == "English" ? "1/3 done" : "已完成 1/3");
    Screenshot("home_challenge_" + language);

    home->ShowTab(HomePanel::Tab::Train, false);
    harness.StepFrames(3);
    EXPECT_EQ(Train()->activeGameIndexList.size(), 26u);
    const std::string title = TextOf(Train()->GroupList(1)->Find("Text"));
    EXPECT_EQ(title, language == "English" ? "Reaction and Inhibition" : "反應與抑制");
    EXPECT_EQ(TextOf(ButtonOf(1, 0)->Find("Text")), language == "English" ? "Arrow Swipe" : "箭頭滑一滑");
    Screenshot("train_tab_" + language);
}

TEST_P(TrainScreenshotTest, AnIntroductionPageWithItsDots) {
    const std::string language = GetParam();
    UseLanguage(language);
    fakes.http->Script(Define::API_Statistic_Total, engine::FakeHttpReply::Status(200, R"({"errcode":0,"total":2})"));
    for (const int index : {0, 14}) {
        TheRoom().Clear();
        TheRoom().GameIndexs() = {index};
        ASSERT_TRUE(harness.Boot(Define::SCENE_GAME_INTRO));
        harness.StepSeconds(REVEAL_SECONDS);
        engine::Node* content = harness.Find("Canvas/Panel/Scroll View/Viewport/Content");
        ASSERT_GT(content->ChildCount(), 1u);
        EXPECT_TRUE(content->Child(0)->Find("Image")->GetComponent<engine::Image>()->sprite);
        EXPECT_EQ(harness.Find("Canvas/Panel/Scroll View/Panel_Pagination")->ChildCount(),
                  std::size_t(Define::gameInfo[std::size_t(index)]));
        Screenshot("intro_" + std::to_string(index + 1) + "_" + language);
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, TrainScreenshotTest, ::testing::Values("Chinese", "English"));

} // namespace
} // namespace traintest
