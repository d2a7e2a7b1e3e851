// The menu tab and the news page in both languages, written as PNG files under the build's
// bin/screenshots/menu/, and checked where a broken page would show: every shown label in the
// screen's language, the version line, the news rows one below the other inside the list.
#include "HomeFixture.h"

#include "app/support/LabelChecks.h"
#include "testing/Screenshot.h"
#include "ui/ScrollRect.h"

#include <filesystem>

namespace {

constexpr int SHOT_WIDTH = 540, SHOT_HEIGHT = 960; // half the canvas
constexpr const char* NEWS_LIST = "Panel/Panel_News/Panel_News/Scroll View/Viewport/Content";

class MenuScreenshotTest : public HomeTest, public ::testing::WithParamInterface<const char*> {
protected:
    void Shoot(const std::string& name) {
        harness.StepSeconds(0.8); // clips and vector pictures settle
        const auto file = std::filesystem::path(TRAIN_BIN_DIR) / "screenshots" / "menu" / (name + ".png");
        ASSERT_TRUE(engine::SaveScreenshot(harness.GetEngine(), file, SHOT_WIDTH, SHOT_HEIGHT));
    }
    void ExpectShownLabelsLocalized() { apptest::ExpectShownLabelsLocalized(InScene(MAIN, "")); }
};

TEST_P(MenuScreenshotTest, TheMenuAndTheNewsListInTheScreensLanguage) {
    const std::string language = GetParam();
    fakes.settings->SetString(Define::PP_Language, language);
    Lang::Instance()->LoadAsset(language);
    LanguageService::Instance().SetLanguage(LanguageInfo(language));
    StoreLogin("amy_chen");
    Answer("news", newsAnswer); // the first news of the opening
    Answer(
        "news",
        language == "Chinese"
            ? R"({"news": [{"create_time": "2026/12/20", "content": "歡迎使用腦力訓練！\\n每天完成三個小遊戲的每日挑戰，就能看見自己的進步。"},
                                      {"create_time": "2026/12/18", "content": "新增「箭頭專注力」：分成兩個關卡，結果頁會分別顯示每一關的分數。"},
                                      {"create_time": "2026/12/01", "content": "小提醒：在選單中可以開關音效與音樂，也可以切換中文或英文。"}]})"
            : R"({"news": [{"create_time": "2026/12/20", "content": "Welcome to brain training!\\nFinish the daily challenge of three short games each day and watch yourself improve."},
                                      {"create_time": "2026/12/18", "content": "New: Arrow Focus. It has two rounds, and the result page shows a score for each round."},
                                      {"create_time": "2026/12/01", "content": "Tip: the menu lets you switch sound and music on or off, and change between Chinese and English."}]})");
    Open();
    ConfirmAllBoxes();

    Tap(MAIN, "Panel/Panel_Bottom/Button_Menu");
    Shoot("menu_" + language);
    ExpectShownLabelsLocalized();
    EXPECT_EQ(TextOf("Panel/Panel_Menu/Panel_Menu/Scroll View/Viewport/Content/Panel_Version/Text"),
              LanguageService::Instance().GetFromFile("UIMain", "UIMain.TextVersion", "?") + Define::VERSION_CLIENT());
    auto* list = Get<engine::ScrollRect>(MAIN, "Panel/Panel_Menu/Panel_Menu/Scroll View");
    list->SetVerticalNormalizedPosition(0); // the account rows, sign-out and version at the end
    Shoot("menu_end_" + language);
    list->SetVerticalNormalizedPosition(1);
    harness.StepFrames(2);

    Tap(MAIN, "Panel/Panel_Menu/Panel_Menu/Scroll View/Viewport/Content/Button_News");
    Settle();
    Shoot("news_" + language);
    ExpectShownLabelsLocalized();
    engine::Node* rows = InScene(MAIN, NEWS_LIST);
    ASSERT_EQ(rows->Children().size(), 3u);
    float above = rows->WorldRect().y + rows->WorldRect().h;
    for (const auto& row : rows->Children()) {
        const engine::Rect rect = row->WorldRect();
        EXPECT_LE(rect.y + rect.h, above + 0.5f) << row->Path() << ": rows do not overlap";
        const engine::Rect content = row->Find("Text_Content")->WorldRect();
        EXPECT_GE(content.y, rect.y) << row->Path() << ": the text stays inside its row";
        above = rect.y;
    }
    EXPECT_FALSE(Visible(MAIN, "Panel/Button_Exit")) << "it would cover the page's back button";
}

INSTANTIATE_TEST_SUITE_P(Languages, MenuScreenshotTest, ::testing::Values("Chinese", "English"));

} // namespace
