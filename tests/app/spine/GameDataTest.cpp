/*
 * Checks how a catalogue entry in JSON becomes a GameData record and how that record is copied.
 * FromCatalogueEntry reads the known keys, converts loosely typed values and keeps the whole entry
 * beside them, or returns nothing when the entry is unusable. Clone then shares that entry but
 * gives the copy its own arrays.
 */
#include "SpineFixture.h"

#include "Scripts/Game/GameData.h"

namespace {

using engine::JsonValue;

// A single number is the count with a window of 0, so "5" gives 0 and 5, while "3,2" gives 3 and
// 2. If either half is unreadable both become 0, as with "3,".
TEST_F(SpineTest, RuleTextsGiveTheWindowAndTheCount) {
    const struct {
        JsonValue level;
        int levelRule, level_;
    } cases[] = {
        {"5", 0, 5},  {" 10 , 7 ", 10, 7}, {"3,2", 3, 2}, {4, 0, 4},       {"x", 0, 0},
        {"3,", 0, 0}, {",3", 0, 0},        {"1.5", 0, 0}, {nullptr, 0, 0},
    };
    for (const auto& c : cases) {
        JsonValue entry = {{"index", 2}};
        // In the null case level is left out and threshold is an explicit null, so both forms of
        // absence are covered.
        if (!c.level.is_null()) entry["level"] = c.level;
        entry["threshold"] = c.level;
        const auto data = GameData::FromCatalogueEntry(entry);
        ASSERT_TRUE(data) << entry.dump();
        EXPECT_EQ(data->levelRule, c.levelRule) << c.level.dump();
        EXPECT_EQ(data->level, c.level_) << c.level.dump();
        EXPECT_EQ(data->thresholdRule, c.levelRule) << c.level.dump();
        EXPECT_EQ(data->threshold, c.level_) << c.level.dump();
    }
}

TEST_F(SpineTest, ACatalogueEntryFillsItsRecordAndKeepsDefaultsForMissingKeys) {
    // The values are loosely typed on purpose: 2.9 is cut to 2, the text "2.5" is read as a
    // number, and the empty image name is dropped from its list.
    const auto entry = *engine::ParseJson(R"({"group_index": 2.9, "index": 11, "caption": "Majority",
        "status": 9, "reaction": "2.5", "color": ["#112233"], "text": [], "image": ["a", "", "b"], "second": 60})");
    const auto data = GameData::FromCatalogueEntry(entry);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->groupIndex, 2);
    EXPECT_EQ(data->index, 11);
    EXPECT_EQ(data->caption, "Majority");
    EXPECT_EQ(data->status, 9);
    EXPECT_EQ(data->sort, 0);
    EXPECT_FLOAT_EQ(data->reaction, 2.5f);
    EXPECT_EQ(data->colors, std::vector<std::string>{"#112233"});
    // An empty array in the entry gives a list that is present but empty, which differs from no
    // list at all.
    EXPECT_EQ(data->texts, std::vector<std::string>{});
    EXPECT_EQ(data->images, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(data->second, 60);
    EXPECT_EQ(data->dataJSON, "");
    ASSERT_NE(data->json, nullptr);
    EXPECT_EQ(*data->json, entry);

    EXPECT_FALSE(GameData::FromCatalogueEntry(JsonValue{{"caption", "no index"}}));
    EXPECT_FALSE(GameData::FromCatalogueEntry(JsonValue::array()));
}

TEST_F(SpineTest, CloneSharesTheEntryAndCopiesOnlyNonEmptyArrays) {
    GameData data;
    data.json = std::make_shared<JsonValue>(JsonValue{{"index", 1}});
    data.caption = "Eggs";
    data.colors = std::vector<std::string>{"#fff"};
    // This list is set but empty, and the copy holds no list in its place.
    data.texts = std::vector<std::string>{};
    data.dataJSON = R"({"speed":3})";

    GameData copy = data.Clone();
    // Comparing the pointers shows that both records refer to the same JSON object.
    EXPECT_EQ(copy.json, data.json);
    EXPECT_EQ(copy.caption, "Eggs");
    EXPECT_EQ(copy.dataJSON, data.dataJSON);
    EXPECT_FALSE(copy.texts.has_value());
    EXPECT_FALSE(copy.images.has_value());
    copy.colors->front() = "#000";
    EXPECT_EQ(data.colors->front(), "#fff");
}

} // namespace
