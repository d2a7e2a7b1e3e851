/*
 * Checks the string side of the emoji feature without an engine harness: reading the table,
 * swapping emoji for placeholders and reading escapes. The rectangles that ParseTable returns
 * become the lookup that ReplaceEmoji works from, so the second test builds its own table through
 * the parser. Each test runs a list of cases and prints the input or a label on failure. Keys are
 * UTF-16 strings, while the texts going in and out are UTF-8.
 */
#include "Scripts/Utils/EmojiText.h"
#include "Scripts/Utils/EmojiUtils.h"
#include "core/Log.h"

#include <gtest/gtest.h>

namespace {

// U+1F512 lies above U+FFFF, so this key is two UTF-16 units long, while STAR is one.
const std::u16string LOCK = u"\U0001F512";
const std::u16string STAR = u"\u2B50";
const std::u16string HEART = u"\u2764\uFE0F";
const std::u16string THUMB_LIGHT = u"\U0001F44D\U0001F3FB";

} // namespace

TEST(EmojiTable, ReadsCodePointsAndTextureRectangles) {
    struct Case {
        const char* what;
        const char* table;
        std::map<std::u16string, engine::Rect> expected;
    };
    // A line is hexadecimal code points joined by hyphens, then x, y, width and height. In the
    // last case a key that is not hexadecimal, a missing number, a lone surrogate and a decimal
    // comma each drop only their own line, whereas an empty line ends the reading.
    const Case cases[] = {
        {"one code point", "1f512 0.5 0.25 0.0625 0.0625\n", {{LOCK, {0.5f, 0.25f, 0.0625f, 0.0625f}}}},
        {"several code points, CRLF",
         "2764-fe0f 0 0 0.5 0.5\r\n1f44d-1f3fb 0.5 0 0.5 0.5\r\n",
         {{HEART, {0, 0, 0.5f, 0.5f}}, {THUMB_LIGHT, {0.5f, 0, 0.5f, 0.5f}}}},
        {"a later line replaces an earlier",
         "2b50 0 0 1 1\n2b50 0.5 0.5 0.25 0.25",
         {{STAR, {0.5f, 0.5f, 0.25f, 0.25f}}}},
        {"stops at a short line", "2b50 0 0 1 1\n\n1f512 0 0 1 1\n", {{STAR, {0, 0, 1, 1}}}},
        {"skips malformed lines",
         "zz 0 0 1 1\n2b50 0 0 1\nd800 0 0 1 1\n1f512 0,5 0 1 1\n1f512 0 0 1 1\n",
         {{LOCK, {0, 0, 1, 1}}}},
    };
    engine::Log::SetEcho(false); // the malformed lines are logged
    for (const Case& c : cases) EXPECT_EQ(EmojiUtils::ParseTable(c.table), c.expected) << c.what;
    engine::Log::SetEcho(true);
}

TEST(EmojiTable, ReplacesEachKnownEmojiByOnePlaceholder) {
    EmojiUtils utils;
    // Both 2764-fe0f and 2764 are keys, as are the thumb with and without its skin tone, so a
    // match on the shorter key would show up as a wrong result.
    utils.emojiRects =
        EmojiUtils::ParseTable("1f512 0 0 1 1\n2764-fe0f 0 0 1 1\n2764 0 0 1 1\n1f44d-1f3fb 0 0 1 1\n1f44d 0 0 1 1\n");
    struct Case {
        const char* input;
        const char* output;
        std::vector<EmojiUtils::PosStringTuple> emojis;
    };
    // Positions count UTF-16 units of the rewritten text. In the third case 歲 is 0, the first
    // placeholder 1, the blank 2 and 😀 takes 3 and 4, which puts the second placeholder at 5.
    const Case cases[] = {
        {"🔒<size=40>歲</size>", "\u2001<size=40>歲</size>", {{0, LOCK}}},
        {"no emoji, blanks kept", "no emoji, blanks kept", {}},
        {"歲🔒 😀🔒", "歲\u2001 😀\u2001", {{1, LOCK}, {5, LOCK}}},      // 😀 is unknown and two UTF-16 units
        {"❤️❤", "\u2001\u2001", {{0, HEART}, {1, u"\u2764"}}}, // the longer key wins
        {"👍🏻👍", "\u2001\u2001", {{0, THUMB_LIGHT}, {1, u"\U0001F44D"}}},
        {"", "", {}},
    };
    for (const Case& c : cases) {
        EmojiUtils::Replacement r = utils.ReplaceEmoji(c.input);
        EXPECT_EQ(r.text, c.output) << c.input;
        EXPECT_EQ(r.emojis, c.emojis) << c.input;
    }
}

TEST(EmojiTable, UnescapesLikeARegularExpressionUnescapeWithoutFailing) {
    struct Case {
        const char* input;
        const char* output;
    };
    // D83D and DD12 join as 0x10000 + 0x3D * 0x400 + 0x112 = 0x1F512, the lock. An escaped
    // backslash is used up first, so the n after it stays a letter.
    const Case cases[] = {
        {R"(a\nb\tc\r)", "a\nb\tc\r"},    {R"(\u6B72 \x41)", "歲 A"},
        {R"(\uD83D\uDD12)", "🔒"},                                           // a surrogate pair joins
        {R"(\uD83Dx)", "\xEF\xBF\xBDx"},                                    // a lone surrogate becomes U+FFFD
        {R"(\\n \. \( \ )", "\\n . (  "}, {R"(\q \u12 \)", R"(\q \u12 \)"}, // meaningless escapes stay as written
    };
    for (const Case& c : cases) EXPECT_EQ(EmojiText::Unescape(c.input), c.output) << c.input;
}
