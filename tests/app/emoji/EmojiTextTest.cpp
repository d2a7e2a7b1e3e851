/*
 * Runs EmojiText on real text elements and checks the outcome three ways: the rewritten string,
 * the picture nodes under the element and the colour of the rendered pixels. Emojify leaves the
 * string as given at first; later frames put in the placeholders and then the pictures, so the
 * tests step frames before they look. Work for an inactive element waits until it is shown and can
 * be stopped by id or all at once. The fixture's solid atlas cells let one pixel tell which emoji
 * was drawn.
 */
#include "EmojiFixture.h"

#include "Scripts/Utils/VisiableCallback.h"

using emojitest::BLUE;
using emojitest::EmojiFixture;
using emojitest::GREEN;
using emojitest::Near;
using emojitest::RED;
using emojitest::YELLOW;

namespace {

// One expected picture; the order in a case's list must match the order of the picture nodes,
// since the two are paired by index.
struct Placed {
    int pos;             ///< placeholder index (UTF-16) in the rewritten text
    engine::Color color; ///< its atlas cell
};

} // namespace

TEST_F(EmojiFixture, EachEmojiShowsItsPictureOverItsPlaceholderGlyph) {
    struct Case {
        const char* text;
        const char* alignment;
        const char* shown; // the rewritten text
        std::vector<Placed> placed;
    };
    // Tags count towards the position: <size=60> fills units 0 to 8, so its placeholder is 9;
    // </size> fills 10 to 16, x is 17 and the lock's placeholder 18. The heart and its U+FE0F
    // shrink to one unit, so the mark after it follows directly.
    const Case cases[] = {
        {"🔒<size=40>歲</size>", "MiddleLeft", "\u2001<size=40>歲</size>", {{0, RED}}},
        {"Go ⭐ go ❤️!", "MiddleCenter", "Go \u2001 go \u2001!", {{3, GREEN}, {8, BLUE}}},
        {"<size=60>👍🏻</size>x🔒", "LowerRight", "<size=60>\u2001</size>x\u2001", {{9, YELLOW}, {18, RED}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        engine::Text* text = AddText(c.alignment);
        EmojiText::Emojify(text, c.text);
        EXPECT_EQ(text->text, c.text) << "the text shows at once, pictures follow";
        // One frame sets the placeholders and the next adds the pictures; three leave a frame to
        // spare.
        h.StepFrames(3);

        ASSERT_EQ(text->text, c.shown);
        std::vector<engine::Node*> images = Images(text);
        // The loop reads placed by the index of an image, so a differing count has to end the test
        // here.
        ASSERT_EQ(images.size(), c.placed.size());
        const auto& layout = text->Layout();
        for (std::size_t i = 0; i < images.size(); ++i) {
            // The layout keeps a quad for each UTF-16 unit, tag characters included, which is why
            // pos can index it directly.
            const engine::GlyphQuad& quad = layout.quads[std::size_t(c.placed[i].pos)];
            const engine::Vec3 local = images[i]->LocalPosition();
            EXPECT_NEAR(local.x, quad.Center().x, 0.01f);
            EXPECT_NEAR(local.y, quad.Center().y, 0.01f);
            // As wide as the placeholder's em cell, at the size the placeholder was laid out in.
            EXPECT_NEAR(images[i]->RectSize().x, quad.v[1].x - quad.v[0].x, 1.f);
            EXPECT_TRUE(Near(PixelAt(images[i]->WorldPosition().XY()), c.placed[i].color)) << "picture " << i;
        }
        // Each element sits at the canvas centre, so one left over from this case could cover the
        // pixels sampled in the next.
        text->GetNode()->DestroyNow();
    }
}

TEST_F(EmojiFixture, ATextWithoutEmojiIsUnchanged) {
    struct Case {
        const char* text;
        const char* shown;
    };
    // The doubled backslashes reach Emojify as a backslash and a letter, the form in which an
    // escape arrives in a text; Emojify turns them into a line break and 歲.
    const Case cases[] = {
        {"Hello world 你好", "Hello world 你好"},
        {"line\\nbreak \\u6B72", "line\nbreak 歲"}, // escapes are read, nothing else changes
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        engine::Text* text = AddText();
        EmojiText::Emojify(text, c.text);
        h.StepFrames(3);
        EXPECT_EQ(text->text, c.shown);
        EXPECT_TRUE(Images(text).empty());
        // The callback component belongs to waiting for a hidden element; a visible one must not
        // be left with it.
        EXPECT_EQ(text->GetNode()->GetComponent<VisiableCallback>(), nullptr);
        text->GetNode()->DestroyNow();
    }
}

TEST_F(EmojiFixture, EmojifyingTwiceLeavesOnlyTheSecondTextsPictures) {
    // After one frame the first text's pictures are still due and must be cancelled; after three
    // they exist and must be removed.
    for (int framesBetween : {1, 3}) { // before and after the first text's pictures appear
        SCOPED_TRACE(framesBetween);
        engine::Text* text = AddText();
        EmojiText::Emojify(text, "🔒🔒 first");
        h.StepFrames(framesBetween);
        EmojiText::Emojify(text, "⭐ second");
        h.StepFrames(3);

        EXPECT_EQ(text->text, "\u2001 second");
        std::vector<engine::Node*> images = Images(text);
        // The first text has two locks, so a leftover would change the count, and the green pixel
        // below shows that the one picture is the star.
        ASSERT_EQ(images.size(), 1u);
        EXPECT_TRUE(Near(PixelAt(images[0]->WorldPosition().XY()), GREEN));
        text->GetNode()->DestroyNow();
    }
}

// Emojify clears its own earlier pictures from the element, so the second call is the one that
// could take the badge with it.
TEST_F(EmojiFixture, OtherChildrenOfTheElementSurviveEmojify) {
    engine::Text* text = AddText();
    text->GetNode()->CreateChild("Image_Badge");
    EmojiText::Emojify(text, "🔒");
    h.StepFrames(3);
    EmojiText::Emojify(text, "⭐");
    h.StepFrames(3);
    EXPECT_NE(text->GetNode()->FindOrNull("Image_Badge"), nullptr);
    EXPECT_EQ(Images(text).size(), 1u);
}

TEST_F(EmojiFixture, AHiddenElementGetsItsPicturesOnceItIsShown) {
    engine::Text* text = AddText("MiddleLeft", /*active=*/false);
    EmojiText::Emojify(text, "🔒 locked");
    // The id comes from the element and the string given to Emojify, so the same unreplaced string
    // must be used here.
    const std::string id = EmojiText::IdOf(*text, "🔒 locked");
    h.StepFrames(3);
    EXPECT_TRUE(EmojiText::IsPending(id));
    // While the element is hidden even the placeholders wait, so the string still holds the real
    // emoji.
    EXPECT_EQ(text->text, "🔒 locked");
    EXPECT_TRUE(Images(text).empty());

    text->GetNode()->SetActive(true);
    h.StepFrames(3);
    EXPECT_FALSE(EmojiText::IsPending(id));
    // The callback has done its work by now and must be gone from the element.
    EXPECT_EQ(text->GetNode()->GetComponent<VisiableCallback>(), nullptr);
    EXPECT_EQ(text->text, "\u2001 locked");
    ASSERT_EQ(Images(text).size(), 1u);
}

TEST_F(EmojiFixture, StoppedWorkNeverRuns) {
    for (bool all : {false, true}) {
        SCOPED_TRACE(all ? "StopAll" : "Stop");
        engine::Text* text = AddText("MiddleLeft", /*active=*/false);
        EmojiText::Emojify(text, "🔒");
        const std::string id = EmojiText::IdOf(*text, "🔒");
        // Stop ends the work with this id, StopAll whatever is pending; for this single element
        // both must have the same effect.
        all ? EmojiText::StopAll() : EmojiText::Stop(id);
        EXPECT_FALSE(EmojiText::IsPending(id));

        // Showing the element is what would start waiting work, so an unchanged text afterwards
        // proves that nothing was left to run.
        text->GetNode()->SetActive(true);
        h.StepFrames(3);
        EXPECT_EQ(text->text, "🔒");
        EXPECT_TRUE(Images(text).empty());
        text->GetNode()->DestroyNow();
    }
}

TEST_F(EmojiFixture, APlaceholderCutOffByTheElementGetsNoPicture) {
    engine::Text* text = AddText("UpperLeft", true, /*height=*/130); // room for one line of size 100
    EmojiText::Emojify(text, "🔒\\n⭐");
    h.StepFrames(3);
    // The string keeps both placeholders, although the second line does not fit; only the picture
    // for the cut-off one is left out.
    ASSERT_EQ(text->text, "\u2001\n\u2001");
    std::vector<engine::Node*> images = Images(text);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_TRUE(Near(PixelAt(images[0]->WorldPosition().XY()), RED));
}

TEST_F(EmojiFixture, AnElementDestroyedBeforeItsPicturesIsLeftAlone) {
    engine::Text* text = AddText();
    EmojiText::Emojify(text, "🔒");
    h.StepFrame(); // the placeholder is set; the pictures would come next frame
    text->GetNode()->DestroyNow();
    // These frames include the one in which the pictures were due, so work that still reached for
    // the destroyed element would run here.
    h.StepFrames(3);
    EXPECT_FALSE(h.HasLog(engine::LogKind::Exception));
    EXPECT_FALSE(h.HasLog(engine::LogKind::Error));
}
