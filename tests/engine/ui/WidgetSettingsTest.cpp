/*
 * Guards two things that are easy to miss when a widget gains a setting: that Clone copies it, and
 * that changing it on a Text causes a new layout. Widgets are set directly in code, then compared
 * through their settings base types or through the glyph positions they produce. Both tests build
 * on the shared fixture's scene, which owns the nodes.
 */
#include "UiFixture.h"

#include "gfx/Sprite.h"
#include "gfx/Texture.h"
#include "ui/Image.h"
#include "ui/RawImage.h"
#include "ui/Text.h"

#include <functional>
#include <vector>

namespace engine::testing_ui {
namespace {

using WidgetSettings = UiFixture;

// Attaches the clone to `into` and returns it there; the result is null if the clone is not a T.
template <class T> T* CloneOf(const T& original, Node& into) {
    return dynamic_cast<T*>(into.AttachComponent(original.Clone()));
}

TEST_F(WidgetSettings, ClonesCarryEverySettingSetInCode) {
    Node* node = Add(CanvasWith("[]"));
    Node* copies = node->CreateChild("Copies");

    // A setting left at its default would compare equal even if Clone dropped it, so a new setting
    // needs a different value here to be covered.
    auto* text = node->CreateChild("Text")->AddComponent<Text>();
    text->text = "copied";
    text->color = Color::Bytes(1, 2, 3);
    text->raycastTarget = false;
    text->font = "serif";
    text->fontSize = 33;
    text->bold = text->italic = true;
    text->alignment = TextAnchor::LowerRight;
    text->horizontalOverflow = HorizontalWrap::Overflow;
    text->verticalOverflow = VerticalWrap::Overflow;
    text->lineSpacing = 1.7f;
    text->richText = false;
    text->minFontSize = 0;
    auto* textCopy = CloneOf(*text, *copies->CreateChild("Text"));
    // The cast to the base compares all the style settings in one go; the text, colour and raycast
    // flag are checked on their own below.
    EXPECT_EQ(static_cast<const TextStyle&>(*textCopy), static_cast<const TextStyle&>(*text));
    EXPECT_EQ(textCopy->text, "copied");
    EXPECT_EQ(textCopy->color, text->color);
    EXPECT_FALSE(textCopy->raycastTarget);

    auto* image = node->CreateChild("Image")->AddComponent<Image>();
    image->sprite = Sprite::FromTexture(Texture::Solid(4, 4, Color::White()));
    image->preserveAspect = true;
    image->type = Image::Type::Sliced;
    image->border = {1, 2, 3, 4};
    image->cornerRadius = 5;
    image->outlineWidth = 6;
    image->outlineColor = Color::Bytes(7, 8, 9);
    auto* imageCopy = CloneOf(*image, *copies->CreateChild("Image"));
    EXPECT_EQ(static_cast<const ImageDef&>(*imageCopy), static_cast<const ImageDef&>(*image));

    auto* raw = node->CreateChild("Raw")->AddComponent<RawImage>();
    raw->texture = Texture::Solid(2, 2, Color::White());
    raw->uvRect = {0.25f, 0.25f, 0.5f, 0.5f};
    auto* rawCopy = CloneOf(*raw, *copies->CreateChild("Raw"));
    EXPECT_EQ(static_cast<const RawImageDef&>(*rawCopy), static_cast<const RawImageDef&>(*raw));
}

TEST_F(WidgetSettings, ATextLaysOutAgainWhenAnySettingChanges) {
    // The horizontalOverflow case can move glyphs only if the text wraps, so these 27 characters
    // must stay too wide for the 400-unit box at size 40.
    Node* node = Add(CanvasWith("[" +
                                Box("Label", 540, 960, 400, 300,
                                    R"([{"type": "Text", "text": "one two three four five six", "fontSize": 40}])") +
                                "]"));
    auto* text = node->Find("Label")->GetComponent<Text>();
    ASSERT_NE(text, nullptr);
    struct Case {
        const char* what;
        std::function<void(Text&)> change;
    };
    const Case cases[] = {
        {"fontSize", [](Text& t) { t.fontSize = 20; }},
        {"lineSpacing", [](Text& t) { t.lineSpacing = 2.f; }},
        {"alignment", [](Text& t) { t.alignment = TextAnchor::LowerRight; }},
        {"horizontalOverflow", [](Text& t) { t.horizontalOverflow = HorizontalWrap::Overflow; }},
        {"bold", [](Text& t) { t.bold = true; }},
    };
    for (const Case& c : cases) {
        Text fresh;
        // Assigning through the base resets only the style part, so each case starts from the
        // defaults at size 40 and a change from the case before cannot help it pass.
        static_cast<TextStyle&>(*text) = static_cast<const TextStyle&>(fresh);
        text->fontSize = 40;
        // This must be a copy, so that the old positions survive the new layout.
        std::vector<GlyphQuad> before = text->GlyphQuads();
        c.change(*text);
        const std::vector<GlyphQuad>& after = text->GlyphQuads();
        // The loop below pairs glyphs by index, which needs equal counts.
        ASSERT_EQ(before.size(), after.size()) << c.what;
        // One glyph with a changed corner is enough, since some glyphs may rightly stay where they
        // were, such as those on the first line.
        bool moved = false;
        for (std::size_t i = 0; i < before.size(); ++i)
            moved = moved || !(before[i].v[0] == after[i].v[0]) || !(before[i].v[2] == after[i].v[2]);
        EXPECT_TRUE(moved) << c.what << ": the glyphs should move";
    }
}

} // namespace
} // namespace engine::testing_ui
