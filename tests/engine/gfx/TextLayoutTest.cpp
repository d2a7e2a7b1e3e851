#include "GfxTestSupport.h"

#include "engine/core/Node.h"
#include "engine/gfx/TextLayout.h"
#include "engine/ui/Font.h"
#include "engine/ui/Text.h"

#include <cmath>

using namespace engine;

namespace {

TextSettings Settings(float w, float h, TextAnchor a = TextAnchor::UpperLeft) {
    TextSettings s;
    s.font = Font::Get();
    s.fontSize = 40;
    s.alignment = a;
    s.rect = {-w / 2, -h / 2, w, h};
    return s;
}

float Width(const GlyphQuad& q) { return q.v[1].x - q.v[0].x; }
float Height(const GlyphQuad& q) { return q.v[0].y - q.v[3].y; }

class TextLayoutTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(Font::Get(), nullptr) << "no font file (set TRAIN_FONT)"; }
};

TEST_F(TextLayoutTest, TwoLineTextHasOneQuadPerUnitAndTheSecondLineBelowTheFirst) {
    Harness h({.assetsDir = gfxtest::Fixtures()});
    ASSERT_TRUE(h.LoadScene("Empty"));
    Node* n = h.Find("Canvas")->CreateChild("Label");
    n->Rect().sizeDelta = {600, 300};
    Text* t = n->AddComponent<Text>();
    t->fontSize = 40;
    t->text = "AB\nCD";
    h.StepFrame(); // the Layout stage lays it out

    const auto& q = t->GlyphQuads();
    ASSERT_EQ(q.size(), 5u);
    const float lineSkip = float(Font::Get()->Metrics(40).lineSkip);
    // Upper-left alignment: the first line starts at the rect's top-left corner (local, pivot-centred).
    EXPECT_FLOAT_EQ(q[0].v[0].x, -300.f);
    EXPECT_FLOAT_EQ(q[0].v[0].y, 150.f);
    EXPECT_FLOAT_EQ(q[1].v[0].x, q[0].v[1].x) << "B follows A";
    EXPECT_FLOAT_EQ(Width(q[2]), 0.f) << "the line break takes no space";
    EXPECT_FLOAT_EQ(q[3].v[0].x, q[0].v[0].x) << "C starts the second line";
    EXPECT_FLOAT_EQ(q[0].v[0].y - q[3].v[0].y, lineSkip);
    EXPECT_GT(Width(q[3]), 0.f);
    EXPECT_EQ(t->LineCount(), 2);

    // Moving the text to the lower-right corner moves every quad the same way.
    t->alignment = TextAnchor::LowerRight;
    const auto& r = t->GlyphQuads();
    EXPECT_FLOAT_EQ(r[4].v[1].x, 300.f) << "D ends at the right edge";
    EXPECT_FLOAT_EQ(r[4].v[2].y, -150.f) << "the last line sits on the bottom edge";
}

TEST_F(TextLayoutTest, SizeTagsRaiseTheirLineAndTakeNoSpace) {
    auto plain = TextLayout::Compute("ab\ncd", Settings(800, 600));
    auto tagged = TextLayout::Compute("ab\n<size=80>c</size>d", Settings(800, 600));
    ASSERT_EQ(plain.lines.size(), 2u);
    ASSERT_EQ(tagged.lines.size(), 2u);
    EXPECT_FLOAT_EQ(tagged.lines[0].height, plain.lines[0].height);
    EXPECT_GT(tagged.lines[1].height, plain.lines[1].height * 1.8f);
    EXPECT_GT(tagged.contentHeight, plain.contentHeight);

    // "ab\n<size=80>c</size>d": quads for every UTF-16 unit, tag characters zero wide.
    ASSERT_EQ(tagged.quads.size(), 21u);
    EXPECT_FLOAT_EQ(Width(tagged.quads[3]), 0.f) << "'<' of the opening tag";
    EXPECT_GT(Height(tagged.quads[12]), Height(tagged.quads[0]) * 1.8f) << "the sized 'c'";
    EXPECT_FLOAT_EQ(Width(tagged.quads[13]), 0.f) << "'<' of the closing tag";
    EXPECT_FLOAT_EQ(tagged.quads[20].v[0].x, tagged.quads[12].v[1].x) << "'d' follows 'c'";
}

TEST_F(TextLayoutTest, MarkupThatIsNotATagStaysText) {
    struct Case {
        const char* text;
        std::size_t visible;
    } cases[] = {
        {"<size=40>x</size>", 1},  {"<size=abc>x", 11},     {"a < b > c", 9},
        {"x</size>", 8},           {"<b>bold</b>", 4},      {"<color=#FF0000>r</color>", 1},
        {"<size=20><b>y</size></b>", 8}, // mis-nested close stays text
    };
    for (auto& c : cases) EXPECT_EQ(TextLayout::Compute(c.text, Settings(2000, 200)).glyphs.size(), c.visible) << c.text;
}

TEST_F(TextLayoutTest, WrapsWordsAndCjkWithinTheWidth) {
    const float w = 420;
    struct Case {
        const char* text;
        bool cjk;
    } cases[] = {{"Spend a few minutes a day training memory and focus", false},
                 {"每天花幾分鐘，用有趣的小遊戲鍛鍊記憶、專注與反應。", true}};
    for (auto& c : cases) {
        auto r = TextLayout::Compute(c.text, Settings(w, 1000));
        ASSERT_GT(r.lines.size(), 1u) << c.text;
        for (auto& line : r.lines) {
            EXPECT_LE(line.width, w + 0.01f) << c.text;
            const LaidGlyph& first = r.glyphs[std::size_t(line.firstGlyph)];
            EXPECT_FLOAT_EQ(first.x, -w / 2) << c.text;
            EXPECT_NE(first.cp, U'，') << "no line starts with a closing comma";
            EXPECT_NE(first.cp, U'、');
            if (!c.cjk) {
                EXPECT_NE(first.cp, U' ');
            }
        }
    }
    // English breaks between words only.
    auto r = TextLayout::Compute("Spend a few minutes a day training memory and focus", Settings(w, 1000));
    for (auto& line : r.lines) {
        int last = line.firstGlyph + line.glyphCount - 1;
        while (last > line.firstGlyph && r.glyphs[std::size_t(last)].advance == 0) --last;
        char32_t end = r.glyphs[std::size_t(last)].cp;
        std::size_t next = std::size_t(line.firstGlyph + line.glyphCount);
        if (next < r.glyphs.size()) {
            EXPECT_TRUE(end != U' ' && r.glyphs[next - 1].cp == U' ') << "broke inside a word";
        }
    }
}

TEST_F(TextLayoutTest, TruncationDropsLinesThatDoNotFitAndTheirQuads) {
    const float lineSkip = float(Font::Get()->Metrics(40).lineSkip);
    auto s = Settings(800, lineSkip * 2.5f);
    auto r = TextLayout::Compute("one\ntwo\nthree", s);
    EXPECT_EQ(r.lines.size(), 2u);
    EXPECT_EQ(r.quads.size(), 8u) << "quads end with the last line shown (\"one\\ntwo\\n\")";
    s.verticalOverflow = VerticalWrap::Overflow;
    EXPECT_EQ(TextLayout::Compute("one\ntwo\nthree", s).lines.size(), 3u);
}

TEST_F(TextLayoutTest, CharactersOutsideTheBasicPlaneTakeTwoQuads) {
    auto r = TextLayout::Compute("a\U0001F512b", Settings(800, 200));
    ASSERT_EQ(r.quads.size(), 4u);
    EXPECT_EQ(r.quads[1].v[0], r.quads[2].v[0]) << "both halves of the pair share the cell";
    EXPECT_FLOAT_EQ(r.quads[3].v[0].x, r.quads[1].v[1].x);
}

TEST_F(TextLayoutTest, PreferredSizeMeasuresWithoutTheRect) {
    auto s = Settings(100, 10);
    Vec2 one = TextLayout::Measure("Hello", s, 0);
    Vec2 two = TextLayout::Measure("Hello\nHello", s, 0);
    EXPECT_GT(one.x, 0.f);
    EXPECT_FLOAT_EQ(two.x, one.x);
    EXPECT_FLOAT_EQ(two.y, 2 * one.y);
}

} // namespace
