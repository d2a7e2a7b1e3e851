#include "LocalizationFixture.h"

#include "Language/LanguageText.h"
#include "testing/Harness.h"
#include "ui/Text.h"

using loctest::AssetFolder;

namespace {

// A label per case: active, inactive (its panel is hidden), and one whose key is missing.
const char* const LABELS_SCENE = R"({"root": {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
  {"name": "Label_Play", "components": [{"type": "Text", "text": "scene text"},
                                        {"type": "LanguageText", "file": "UIHome", "key": "UIHome.BtnPlay"}]},
  {"name": "Panel_Hidden", "active": false, "children": [
    {"name": "Label_Rank", "components": [{"type": "Text", "text": "scene text"},
                                          {"type": "LanguageText", "file": "UIHome", "key": "UIHome.TabRank"}]}]},
  {"name": "Label_Missing", "components": [{"type": "Text", "text": "kept"},
                                           {"type": "LanguageText", "file": "UIHome", "key": "UIHome.Nothing"}]}
]}})";

class LanguageTextTest : public ::testing::Test {
protected:
    std::string TextOf(const char* path) { return h.Find(path)->GetComponent<engine::Text>()->text; }

    AssetFolder assets{
        {{"LocalizationConfig.json", R"({"Default": "Chinese", "Second": "English"})"},
         {"Localization/Chinese/UIHome.json", R"({"UIHome.BtnPlay": "開始！", "UIHome.TabRank": "排名"})"},
         {"Localization/English/UIHome.json", R"({"UIHome.BtnPlay": "GO!", "UIHome.TabRank": "Rank"})"},
         {"Scenes/Labels.json", LABELS_SCENE}}};
    engine::Harness h{{.assetsDir = assets.Root(), .echoLog = false}};
};

} // namespace

TEST_F(LanguageTextTest, FillsItselfWhenItOpensAndKeepsItsTextForAMissingKey) {
    ASSERT_TRUE(h.LoadScene("Labels"));
    h.StepFrame();

    EXPECT_EQ(TextOf("Canvas/Label_Play"), "開始！");
    EXPECT_EQ(TextOf("Canvas/Label_Missing"), "kept");
    EXPECT_EQ(TextOf("Canvas/Panel_Hidden/Label_Rank"), "scene text") << "a hidden element has not opened yet";

    h.Find("Canvas/Panel_Hidden")->SetActive(true);
    h.StepFrame();
    EXPECT_EQ(TextOf("Canvas/Panel_Hidden/Label_Rank"), "排名");
}

TEST_F(LanguageTextTest, ReloadAllSwitchesEveryLabelHiddenOrNot) {
    ASSERT_TRUE(h.LoadScene("Labels"));
    h.StepFrame();

    LanguageService::Instance().SetLanguage(LanguageInfo::English());
    LanguageText::ReloadAll();

    EXPECT_EQ(TextOf("Canvas/Label_Play"), "GO!");
    EXPECT_EQ(TextOf("Canvas/Panel_Hidden/Label_Rank"), "Rank");
    EXPECT_EQ(TextOf("Canvas/Label_Missing"), "kept");
}
