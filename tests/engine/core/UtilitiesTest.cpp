/*
 * Exercises the small engine helpers that need no window or assets: JSON reads, command-line
 * parsing, random numbers, ids and dates. Most checks call a helper and compare the result
 * directly. The random, id and date helpers also have static settings that outlast a test, so a
 * test that replaces one puts it back before it ends.
 */
#include "core/Clock.h"
#include "core/CommandLine.h"
#include "core/Json.h"
#include "core/Random.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

using namespace engine;

namespace {

TEST(Json, TypedReadsTreatWhatDoesNotConvertAsAbsent) {
    auto obj = ParseJson(R"({"i": 7, "f": 2.5, "si": "12", "sf": " 3.25 ", "bad": "3,5", "t": true,
                             "st": "false", "n": null, "big": 1e20, "o": {}})");
    ASSERT_TRUE(obj);
    EXPECT_EQ(JsonInt(*obj, "i"), 7);
    EXPECT_EQ(JsonInt(*obj, "si"), 12);
    // A fraction is dropped, not rejected: 2.5 reads as 2. Text such as "3,5" or a number beyond
    // int such as 1e20 gives the fallback instead.
    EXPECT_EQ(JsonInt(*obj, "f"), 2);
    EXPECT_EQ(JsonInt(*obj, "bad", -1), -1);
    EXPECT_EQ(JsonInt(*obj, "big", -1), -1);
    EXPECT_EQ(JsonInt(*obj, "n", -1), -1);
    EXPECT_EQ(JsonInt(*obj, "missing", -1), -1);
    EXPECT_FLOAT_EQ(JsonFloat(*obj, "sf"), 3.25f);
    EXPECT_FLOAT_EQ(JsonFloat(*obj, "bad", -1), -1);
    EXPECT_FLOAT_EQ(JsonFloat(*obj, "o", -1), -1);
    EXPECT_TRUE(JsonBool(*obj, "t"));
    EXPECT_FALSE(JsonBool(*obj, "st", true));
    EXPECT_EQ(JsonString(*obj, "i"), "7");
    EXPECT_EQ(JsonString(*obj, "n", "def"), "def");
    EXPECT_FALSE(ParseJson("{\"a\": "));
    EXPECT_EQ(ParseJson(R"({"b":1,"a":2})")->dump(), R"({"b":1,"a":2})") << "insertion order kept";
}

TEST(Json, NestingDeeperThanTheLimitIsRefused) {
    // Gives balanced empty arrays: a depth of 2 is "[[]]".
    const auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    ASSERT_TRUE(ParseJson(nested(MAX_JSON_DEPTH)));
    EXPECT_EQ(ParseJson(nested(MAX_JSON_DEPTH))->dump(), nested(MAX_JSON_DEPTH));
    EXPECT_FALSE(ParseJson(nested(MAX_JSON_DEPTH + 1)));
    // The text is complete and balanced, so its depth is the only reason to refuse it.
    std::string objects;
    for (int i = 0; i < 100000; ++i) objects += "{\"a\":";
    objects += "1" + std::string(100000, '}');
    EXPECT_FALSE(ParseJson(objects)) << "refused without building (or printing) a tree that deep";
    EXPECT_FALSE(ParseJson("{\"ok\":1,\"deep\":" + nested(200000) + "}"));
}

TEST(CommandLine, OptionsFlagsAndPositionalArguments) {
    auto cl = CommandLine::Parse(
        {"--headless", "--scene", "Main", "--frames=5", "shot.png", "--data-dir", "/tmp/x", "--verbose"});
    EXPECT_TRUE(cl.Has("headless"));
    // The next argument is itself an option, so "headless" is present but has no value.
    EXPECT_FALSE(cl.Get("headless"));
    EXPECT_EQ(cl.GetOr("scene", ""), "Main");
    EXPECT_EQ(cl.GetInt("frames", 0), 5);
    EXPECT_EQ(cl.GetInt("scene", -1), -1);
    EXPECT_EQ(cl.GetOr("data-dir", ""), "/tmp/x");
    EXPECT_TRUE(cl.Has("verbose"));
    EXPECT_FALSE(cl.Has("missing"));
    // "shot.png" is positional because --frames=5 already carries its value; after a bare option
    // it would be taken as that option's value.
    EXPECT_EQ(cl.Positional(), (std::vector<std::string>{"shot.png"}));
}

TEST(Random, SeededGeneratorsRepeatAndStayInRange) {
    Rng a(99), b(99);
    std::set<int> seen;
    for (int i = 0; i < 1000; ++i) {
        int x = a.Range(3, 7);
        EXPECT_EQ(x, b.Range(3, 7));
        EXPECT_GE(x, 3);
        EXPECT_LT(x, 7);
        seen.insert(x);
        float f = a.Range(-1.f, 1.f);
        // The result is unused, but b must draw as often as a or the two sequences part.
        b.Range(-1.f, 1.f);
        EXPECT_GE(f, -1.f);
        EXPECT_LE(f, 1.f);
    }
    // Exactly 3, 4, 5 and 6: the upper end of an int range is left out.
    EXPECT_EQ(seen.size(), 4u);
    EXPECT_EQ(a.Range(5, 5), 5) << "an empty range gives its minimum";
    std::vector<int> v{1, 2, 3, 4, 5, 6}, w = v;
    // Only a made the empty-range call above, so equal shuffles also show that it used up no
    // random number.
    a.Shuffle(v);
    b.Shuffle(w);
    EXPECT_EQ(v, w);
    std::multiset<int> sorted(v.begin(), v.end());
    EXPECT_EQ(sorted, (std::multiset<int>{1, 2, 3, 4, 5, 6}));

    Rng::SeedDefaults(5);
    Rng c;
    // Seeding again restarts the run of default seeds, so d gets the seed c had.
    Rng::SeedDefaults(5);
    Rng d;
    EXPECT_EQ(c.NextU32(), d.NextU32()) << "default seeds are deterministic once seeded";
    Rng::ResetDefaults();
}

TEST(Uuid, TextIsVersionFourLowerCaseAndInjectable) {
    std::regex shape("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        std::string id = Uuid::NewText();
        EXPECT_TRUE(std::regex_match(id, shape)) << id;
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 200u);
    std::array<std::uint8_t, 16> ff;
    ff.fill(0xFF);
    // Only the version and variant bits are forced: byte 6 goes from ff to 4f and byte 8 from ff
    // to bf.
    EXPECT_EQ(Uuid::FromBytes(ff), "ffffffff-ffff-4fff-bfff-ffffffffffff");
    Uuid::SetGenerator([] { return std::string("fixed"); });
    EXPECT_EQ(Uuid::NewText(), "fixed");
    Uuid::SetGenerator(nullptr);
}

TEST(LocalDate, FormatsParsesAndCanBeInjected) {
    EXPECT_EQ((LocalDate{2024, 3, 7}).ToString(), "07/03/2024");
    EXPECT_EQ(LocalDate::Parse("07/03/2024"), (LocalDate{2024, 3, 7}));
    EXPECT_EQ(LocalDate::Parse("29/02/2024"), (LocalDate{2024, 2, 29}));
    EXPECT_FALSE(LocalDate::Parse("29/02/2023"));
    EXPECT_FALSE(LocalDate::Parse("2024-03-07"));
    EXPECT_FALSE(LocalDate::Parse("07/03/2024x"));
    Dates::SetSource([] { return LocalDate{2030, 1, 2}; });
    EXPECT_EQ(Dates::Today().ToString(), "02/01/2030");
    Dates::SetSource(nullptr);
    // With the source removed the real date is back, so only a lower bound can be checked.
    EXPECT_GE(Dates::Today().year, 2024);
}

} // namespace
