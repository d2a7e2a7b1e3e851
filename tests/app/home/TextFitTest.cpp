// Texts on real screens stay inside their boxes: a long account on the home card, and the
// English label of the result page's "back to training" button. Bounds are measured from the
// laid-out glyphs, in canvas units.
#include "HomeFixture.h"

#include "Language/LanguageInfo.h"
#include "Language/LanguageService.h"
#include "Language/LanguageText.h"
#include "Scripts/Utils/Lang.h"
#include "ui/Text.h"

#include <algorithm>

namespace {

/// The world-space box the text's drawn glyphs cover.
engine::Rect DrawnBounds(engine::Text& text) {
    const engine::TextLayoutResult& layout = text.Layout();
    engine::Node* node = text.GetNode();
    float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
    const engine::Vec3 scale = node->WorldScale();
    const engine::Rect world = node->WorldRect();
    const engine::Rect local = node->LocalRect();
    for (const engine::GlyphQuad& q : layout.quads)
        for (const engine::Vec2& v : q.v) {
            x0 = std::min(x0, v.x), x1 = std::max(x1, v.x);
            y0 = std::min(y0, v.y), y1 = std::max(y1, v.y);
        }
    // Local (pivot-relative) to world: the rect's corner maps to the world rect's corner.
    auto wx = [&](float x) { return world.x + (x - local.x) * scale.x; };
    auto wy = [&](float y) { return world.y + (y - local.y) * scale.y; };
    return {wx(x0), wy(y0), (x1 - x0) * scale.x, (y1 - y0) * scale.y};
}

void ExpectInside(engine::Text& text, const engine::Rect& box, const std::string& what) {
    ASSERT_FALSE(text.Layout().glyphs.empty()) << what << ": the text vanished";
    const engine::Rect drawn = DrawnBounds(text);
    EXPECT_GE(drawn.x, box.x - 0.5f) << what;
    EXPECT_LE(drawn.x + drawn.w, box.x + box.w + 0.5f) << what;
    EXPECT_GE(drawn.y, box.y - 0.5f) << what;
    EXPECT_LE(drawn.y + drawn.h, box.y + box.h + 0.5f) << what;
}

std::u32string ShownText(engine::Text& text) {
    std::u32string out;
    for (const engine::LaidGlyph& g : text.Layout().glyphs)
        if (g.advance > 0) out.push_back(g.cp);
    return out;
}

} // namespace

TEST_F(HomeTest, ALongAccountStaysOnTheHomeCardWithItsStartShown) {
    const std::string account(32, 'W');
    StoreLogin(account);
    Open();
    ConfirmAllBoxes();
    engine::Node* node = InScene(MAIN, "Panel/Panel_Home/Text_Account");
    auto* text = node->GetComponent<engine::Text>();
    ASSERT_EQ(text->text, "ID: " + account);
    ExpectInside(*text, node->WorldRect(), "Text_Account");
    const std::u32string shown = ShownText(*text);
    EXPECT_EQ(shown.substr(0, 5), U"ID: W") << "the account shows, not only \"ID:\"";
    EXPECT_TRUE(text->Layout().fontScale < 1.f || text->Layout().ellipsized);
}

TEST_F(HomeTest, TheLongestButtonLabelOfTheResultPageStaysInItsButton) {
    fakes.settings->SetString(Define::PP_Language, "English");
    Lang::Instance()->LoadAsset("English");
    LanguageService::Instance().SetLanguage(LanguageInfo("English"));
    StoreLogin();
    Open();
    ConfirmAllBoxes();
    engine::Node* page = harness.Scenes().Instantiate("Prefabs/Game/Panel_Result", InScene(MAIN, ""));
    ASSERT_NE(page, nullptr);
    page->SetActive(true); // as the result page shows it
    harness.StepFrame();
    int checked = 0;
    for (LanguageText* label : page->GetComponentsInChildren<LanguageText>(true)) {
        if (label->Key != "UIGame.BtnTrain") continue;
        // Shown as the result page shows its buttons.
        for (engine::Node* n = label->GetNode(); n && n != page; n = n->Parent()) n->SetActive(true);
        harness.StepFrame();
        auto* text = label->GetNode()->GetComponent<engine::Text>();
        ASSERT_EQ(text->text, "Back to training");
        // The button is the label's parent: the label never runs past it.
        ExpectInside(*text, label->GetNode()->Parent()->WorldRect(), "the back-to-training label");
        EXPECT_EQ(ShownText(*text).substr(0, 4), U"Back");
        ++checked;
    }
    EXPECT_GT(checked, 0) << "the result page has its back-to-training button";
}
