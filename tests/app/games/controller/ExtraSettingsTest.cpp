// Typed reads of a record's "extra": the value, or the default with one warning per unusable
// value (none for an absent key).
#include "Scripts/Game/ExtraSettings.h"
#include "testing/Harness.h"

#include <gtest/gtest.h>

namespace {

using engine::JsonValue;

TEST(ExtraSettings, ReadsUsableValuesAndWarnsOncePerUnusableOne) {
    engine::Harness harness{{.echoLog = false}};
    // One record holds each kind of value the reads tell apart. A key with a null value is
    // expected to behave like a missing key, while a null inside "list" is an unusable entry.
    const ExtraSettings extra(JsonValue{{"pos", 2.5},
                                        {"zero", 0},
                                        {"negative", -3},
                                        {"text", "x"},
                                        {"list", {1, "a", 3, nullptr}},
                                        {"notList", 4},
                                        {"name", "blue"},
                                        {"object", {{"a", 1}}},
                                        {"nothing", nullptr}},
                              "Game_9");
    // The reads run while the table is being initialised, so their warnings are already logged
    // when the loops start. Each row's warns flag is checked later, through the total.
    const struct {
        const char* name;
        float read, expected;
        bool warns;
    } numbers[] = {
        {"positive", extra.PositiveNumber("pos", 1), 2.5f, false},
        {"absent", extra.PositiveNumber("absent", 1), 1, false},
        {"null is absent", extra.PositiveNumber("nothing", 1), 1, false},
        {"zero is not positive", extra.PositiveNumber("zero", 1), 1, true},
        {"negative is not positive", extra.PositiveNumber("negative", 1), 1, true},
        {"a text is no number", extra.PositiveNumber("text", 1), 1, true},
        {"any sign", extra.Number("negative", 1), -3, false},
        {"text as any number", extra.Number("text", 7), 7, true},
    };
    for (const auto& c : numbers) {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(c.read, c.expected);
    }
    // Entry 1 (a text) and entry 3 (a null) each become 0 instead of being dropped, so 3 stays at
    // index 2 and callers can rely on fixed positions.
    EXPECT_EQ(extra.Numbers("list"), (std::vector<float>{1, 0, 3, 0})); // positions are kept
    EXPECT_TRUE(extra.Numbers("notList").empty());
    EXPECT_TRUE(extra.Numbers("absent").empty());
    EXPECT_EQ(extra.String("name", "red"), "blue");
    EXPECT_EQ(extra.String("pos", "red"), "red");
    EXPECT_EQ(extra.Object("object"), (JsonValue{{"a", 1}}));
    EXPECT_EQ(extra.Object("name"), JsonValue::object());

    // The total catches both a missing and a repeated warning. Four rows of the table warn and the
    // other reads add 2 + 1 + 1 + 1, so 9 are expected.
    int expectedWarnings = 0;
    for (const auto& c : numbers) expectedWarnings += c.warns;
    expectedWarnings += 2 /* list entries */ + 1 /* notList */ + 1 /* String of a number */ + 1 /* Object of a text */;
    const auto warnings = harness.LogsWith(engine::LogKind::Warning, "[Game_9] \"extra\" setting");
    EXPECT_EQ(int(warnings.size()), expectedWarnings);
    // The warning names the entry by its zero-based position and quotes the value as JSON.
    EXPECT_TRUE(harness.HasLog(engine::LogKind::Warning, "\"list[1]\" is not a number: \"a\""));
}

TEST(ExtraSettings, ARecordsSettingsAreNamedAfterItsGame) {
    engine::Harness harness{{.echoLog = false}};
    GameData data;
    // The index counts from 0 and the name in the log from 1, so index 3 is reported as Game_4.
    data.index = 3;
    // In this raw string the backslashes are real characters, so the setting is a text whose
    // quotes are still escaped. Of has to cope with that before it can parse the object.
    data.json = std::make_shared<JsonValue>(JsonValue{{"extra", R"({\"speeds\":[3000,\"fast\"]})"}});
    EXPECT_EQ(ExtraSettings::Of(data).Numbers("speeds"), (std::vector<float>{3000, 0}));
    EXPECT_TRUE(harness.HasLog(engine::LogKind::Warning, "[Game_4] \"extra\" setting \"speeds[1]\""));
}

} // namespace
