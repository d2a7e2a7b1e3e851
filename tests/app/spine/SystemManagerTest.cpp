/*
 * Checks the two managers that hold shared data for the app: SystemManager with its text values,
 * game records and slogans, and CacheManager with typed objects. Both keep the first value stored
 * under a key and refuse a second. Values are stored as text and turned into numbers only when
 * read, falling back to the caller's default. Release empties the text values but leaves slogans
 * and game records in place.
 */
#include "SpineFixture.h"

#include "Scripts/Utils/CacheManager.h"
#include "Scripts/Utils/SystemManager.h"

#include <set>

namespace {

// -99 occurs nowhere as a real value, so it marks a fallback clearly. The integer getter takes
// whole decimal numbers only: "2e3" gives -99 there but 2000 as a float. 99999999999 does not fit
// an int, yet the float getter returns about 1e11. Forms such as "nan" and "0x10", which strtof
// would accept, are refused by both.
TEST_F(SpineTest, TypedGettersFallBackToTheDefaultWhenAbsentOrNotANumber) {
    SystemManager* sm = SystemManager::Instance();
    const struct {
        const char* text;
        int asInt;
        float asFloat;
    } cases[] = {
        {"12", 12, 12.f},
        {" 7 ", 7, 7.f},
        {"+3", 3, 3.f},
        {"-4", -4, -4.f},
        {"1.5", -99, 1.5f},
        {"-0.25", -99, -0.25f},
        {"2e3", -99, 2000.f},
        {".5", -99, .5f},
        {"1,5", -99, -99.f},
        {"abc", -99, -99.f},
        {"", -99, -99.f},
        {"12a", -99, -99.f},
        {"nan", -99, -99.f},
        {"inf", -99, -99.f},
        {"0x10", -99, -99.f},
        {"+-1", -99, -99.f},
        {"99999999999", -99, 1e11f},
    };
    for (const auto& c : cases) {
        // SetValue refuses a key that exists, so without this the second round would fail at the
        // assertion.
        sm->Release();
        ASSERT_TRUE(sm->SetValue("v", c.text));
        EXPECT_EQ(sm->GetInt("v", -99), c.asInt) << '"' << c.text << '"';
        EXPECT_FLOAT_EQ(sm->GetFloat("v", -99.f), c.asFloat) << '"' << c.text << '"';
    }
    // These keys were never set, so the caller's defaults come back.
    EXPECT_EQ(sm->GetInt("practise_menu", 1), 1);
    EXPECT_FLOAT_EQ(sm->GetFloat("gameover_time", 1.f), 1.f);
    EXPECT_EQ(sm->GetValue("missing"), std::nullopt);
}

TEST_F(SpineTest, ADuplicateValueIsLoggedAndTheFirstOneKept) {
    SystemManager* sm = SystemManager::Instance();
    ASSERT_TRUE(sm->SetValue("enable_analyze", "1"));
    EXPECT_FALSE(sm->SetValue("enable_analyze", "0"));
    EXPECT_EQ(sm->GetValue("enable_analyze"), "1");
    EXPECT_TRUE(harness.HasLog(engine::LogKind::Error, "Key: enable_analyze"));

    sm->AddSlogan("keep going");
    GameData data;
    data.index = 3;
    sm->SetGameData(data);
    sm->Release();
    EXPECT_FALSE(sm->HasValue("enable_analyze"));
    EXPECT_EQ(sm->GetSlogan(), "keep going");
    EXPECT_EQ(sm->gameDataDict.count(3), 1u);
}

TEST_F(SpineTest, GetGameDataHandsOutIndependentCopies) {
    SystemManager* sm = SystemManager::Instance();
    GameData data;
    data.index = 5;
    data.caption = "Order";
    data.colors = std::vector<std::string>{"#ff0000"};
    sm->SetGameData(data);

    // Caption, list and number are all changed in the copy, and a second fetch shows that the
    // stored record kept its own.
    GameData copy = sm->GetGameData(5);
    copy.caption = "changed";
    copy.colors->push_back("#00ff00");
    copy.level = 9;
    const GameData again = sm->GetGameData(5);
    EXPECT_EQ(again.caption, "Order");
    EXPECT_EQ(again.colors->size(), 1u);
    EXPECT_EQ(again.level, 0);

    // An index without a record gives a default record, so callers must look at its fields to
    // notice.
    const GameData missing = sm->GetGameData(17);
    EXPECT_EQ(missing.caption, "");
    EXPECT_EQ(missing.json, nullptr);
    EXPECT_FALSE(missing.colors.has_value());
}

TEST_F(SpineTest, SlogansComeFromTheListOrAreEmpty) {
    SystemManager* sm = SystemManager::Instance();
    EXPECT_EQ(sm->GetSlogan(), "");

    const std::set<std::string> slogans = {"one", "two", "three"};
    for (const auto& s : slogans) sm->AddSlogan(s);
    // The seed makes the draws repeatable. If the three slogans are equally likely, 60 draws miss
    // one of them with a chance of about 3 * (2/3)^60, far below one in a billion.
    sm->SeedRandom(7);
    std::set<std::string> seen;
    for (int i = 0; i < 60; ++i) seen.insert(sm->GetSlogan());
    EXPECT_EQ(seen, slogans);
}

TEST_F(SpineTest, CacheKeepsTheFirstObjectAndRefusesTheWrongType) {
    CacheManager* cache = CacheManager::Instance();
    auto first = std::make_shared<std::string>("first");
    EXPECT_TRUE(cache->SetObject("icon", first));
    EXPECT_FALSE(cache->SetObject("icon", std::make_shared<std::string>("second")));
    // Comparing the shared pointers shows that the very object stored first comes back, not a copy
    // of it.
    EXPECT_EQ(cache->GetObject<std::string>("icon"), first);

    // Asking for another type gives null and logs an error.
    EXPECT_EQ(cache->GetObject<int>("icon"), nullptr);
    EXPECT_TRUE(harness.HasLog(engine::LogKind::Error, "[CacheManager] Object 'icon'"));
    EXPECT_EQ(cache->GetObject<std::string>("absent"), nullptr);

    // Removal frees the key, so the value refused above can now be stored.
    cache->RemoveObject("icon");
    EXPECT_FALSE(cache->HasObject("icon"));
    EXPECT_TRUE(cache->SetObject("icon", std::make_shared<std::string>("second")));
    EXPECT_EQ(*cache->GetObject<std::string>("icon"), "second");
}

} // namespace
