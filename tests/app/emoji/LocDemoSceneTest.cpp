// The demo screen of localized labels and emoji texts, on the built-in assets: every label shows
// its file's text in both languages, and every emoji picture sits on a placeholder glyph.
// With TRAIN_SCREENSHOT_DIR set, it also writes LocDemo_<language>.png there.
#include "Language/LanguageService.h"
#include "Language/LanguageText.h"
#include "Scripts/Utils/EmojiText.h"
#include "Scripts/Utils/EmojiUtils.h"
#include "Scripts/Utils/Singleton.h"
#include "gfx/Utf8.h"
#include "testing/Harness.h"
#include "testing/Screenshot.h"
#include "ui/Text.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Loads the demo scene anew for each test. Emoji work is managed through static functions, so it
// is stopped on both sides of a test to keep it from reaching the next one.
class LocDemoScene : public ::testing::Test {
protected:
    void SetUp() override {
        EmojiText::StopAll();
        ASSERT_TRUE(h.LoadScene("LocDemo"));
        // Pictures arrive some frames after their text, so the scene runs a little before a test
        // looks at it.
        h.StepFrames(4);
    }
    void TearDown() override { EmojiText::StopAll(); }

    void ExpectLabelsFromTheFiles() {
        const std::vector<LanguageText*> labels = h.Scenes().FindAll<LanguageText>(true);
        ASSERT_FALSE(labels.empty());
        for (LanguageText* label : labels) {
            const std::string expected = LanguageService::Instance().GetFromFile(label->File, label->Key, "");
            // Without this check a label and its file entry could both be empty and still compare
            // equal.
            EXPECT_FALSE(expected.empty()) << label->Key;
            EXPECT_EQ(label->GetNode()->GetComponent<engine::Text>()->text, expected) << label->Key;
        }
    }

    void Screenshot(const std::string& language) {
        if (const char* dir = std::getenv("TRAIN_SCREENSHOT_DIR")) {
            EXPECT_TRUE(
                engine::SaveScreenshot(h.GetEngine(), std::filesystem::path(dir) / ("LocDemo_" + language + ".png")));
        }
    }

    engine::Harness h{{.echoLog = false}};
};

} // namespace

TEST_F(LocDemoScene, EveryEmojiPictureSitsOnAPlaceholderGlyph) {
    int pictures = 0;
    for (EmojiText* emoji : h.Scenes().FindAll<EmojiText>(false)) {
        engine::Node* node = emoji->GetNode();
        auto* text = node->GetComponent<engine::Text>();
        std::vector<engine::Vec2> placeholders;
        int unit = 0;
        // Walks the text by code point but counts in UTF-16 units, because the glyph quads are
        // indexed that way. A code point above U+FFFF moves the index by two, so a placeholder
        // right after one such leading character is found at quad 2.
        for (char32_t cp : engine::Utf8::Decode(text->text)) {
            if (cp == EmojiUtils::emSpace) placeholders.push_back(text->GlyphQuads()[std::size_t(unit)].Center());
            unit += engine::Utf8::Utf16Units(cp);
        }
        std::vector<engine::Node*> images;
        for (auto& child : node->Children())
            if (child->Name() == EmojiUtils::IMAGE_NAME) images.push_back(child.get());
        // Pictures and placeholders are paired by index below, so their counts must agree before
        // the loop reads both.
        ASSERT_EQ(images.size(), placeholders.size()) << node->Path();
        for (std::size_t i = 0; i < images.size(); ++i) {
            EXPECT_NEAR(images[i]->LocalPosition().x, placeholders[i].x, 0.5f) << node->Path() << " #" << i;
            EXPECT_NEAR(images[i]->LocalPosition().y, placeholders[i].y, 0.5f) << node->Path() << " #" << i;
        }
        pictures += int(images.size());
    }
    // A scene without emoji would pass the loop unchecked; at least one picture must have been
    // compared.
    EXPECT_GT(pictures, 0);
    EXPECT_FALSE(h.HasLog(engine::LogKind::Error));
}

TEST_F(LocDemoScene, LabelsComeFromTheFilesInBothLanguages) {
    // The scene has to start in Chinese, or the switch below would not cover a second language.
    EXPECT_EQ(LanguageService::Instance().Language().Name, "Chinese");
    ExpectLabelsFromTheFiles();
    Screenshot("Chinese");

    LanguageService::Instance().SetLanguage(LanguageInfo::English());
    // The labels hold text already read, so they are reloaded after the service has its new
    // language; the other order would read Chinese again.
    LanguageText::ReloadAll();
    h.StepFrame();
    ExpectLabelsFromTheFiles();
    // The helper takes its expected texts from the same service and would agree even if the
    // language had not changed. This fixed text shows that it did.
    EXPECT_EQ(h.Find("Canvas/Panel_Labels/Button_Play/Text")->GetComponent<engine::Text>()->text, "GO!");
    Screenshot("English");
}
