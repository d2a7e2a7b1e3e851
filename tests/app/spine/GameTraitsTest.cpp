// The per-game facts that screens outside the games read: one table, with a neutral entry for an
// index outside it.
#include "Scripts/Define.h"
#include "Scripts/Game/GameTraits.h"
#include "testing/Harness.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Samples rows of the table and both edges outside it. GAME_COUNT is the first index past the end,
// so it must give the neutral entry just as -1 does.
TEST(GameTraitsTest, EachKindOfGameHasItsFacts) {
    using U = AverageUnit;
    const struct {
        int index;
        int helpPages;
        AverageUnit unit;
        bool worded;
        bool chineseOnly;
    } cases[] = {
        {0, 2, U::Responses, false, false},
        {1, 1, U::Responses, true, false},
        {4, 1, U::Characters, false, false},
        {19, 2, U::Characters, true, false},
        {7, 2, U::Parts, false, false},
        {14, 3, U::Parts, false, false},
        {17, 1, U::Responses, true, false},
        {20, 2, U::Parts, false, true},
        {21, 2, U::Responses, false, true},
        {25, 1, U::Responses, false, false},
        // outside the table: the neutral entry
        {-1, 0, U::Responses, false, false},
        {GAME_COUNT, 0, U::Responses, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("game index " + std::to_string(c.index));
        const GameTraits& traits = TraitsOf(c.index);
        EXPECT_EQ(traits.helpPages, c.helpPages);
        EXPECT_EQ(traits.averageUnit, c.unit);
        EXPECT_EQ(traits.wordedHelpPictures, c.worded);
        EXPECT_EQ(traits.chineseOnly, c.chineseOnly);
    }
}

TEST(GameTraitsTest, GameInfoIsTheHelpPagesOfTheTable) {
    // The numbers are written out again here so that the table and Define::gameInfo are both held
    // against an independent list. The array size is part of its type, so a game added to gameInfo
    // needs an entry here before the comparison compiles.
    constexpr std::array<int, 26> pages = {2, 1, 2, 1, 1, 1, 2, 2, 1, 1, 1, 2, 2,
                                           1, 3, 1, 1, 1, 1, 2, 2, 2, 1, 1, 1, 1};
    EXPECT_EQ(Define::gameInfo, pages);
    for (int i = 0; i < GAME_COUNT; ++i) EXPECT_EQ(TraitsOf(i).helpPages, Define::gameInfo[std::size_t(i)]) << i;
}

// The two indexes left out for language 1 are those marked chineseOnly in the first test; language
// 0 leaves out nothing.
TEST(GameTraitsTest, EnglishLeavesOutTheChineseOnlyGames) {
    EXPECT_TRUE(LanguageRemoveIndexs(0).empty());
    EXPECT_EQ(LanguageRemoveIndexs(1), (std::vector<int>{20, 21}));
}

TEST(GameTraitsTest, AGameIsBuiltWhenItsScreenIsAmongTheAssets) {
    // This check must come before the harness is made, because IsBuilt looks in the assets of the
    // running engine.
    EXPECT_FALSE(IsBuilt(0)) << "no running engine, no assets";
    engine::Harness harness({.echoLog = false});
    EXPECT_TRUE(IsBuilt(0));
    EXPECT_TRUE(IsBuilt(24));
    // An index outside the table is refused even while assets are available.
    EXPECT_FALSE(IsBuilt(-1));
    EXPECT_FALSE(IsBuilt(GAME_COUNT));
}

TEST(GameTraitsTest, AGameWithoutItsScreenIsNotBuilt) {
    // The folder exists but holds no scenes. Game 0 counts as built in the test above, so the
    // false below comes from the assets and not from the table. A folder left by an earlier run
    // does no harm, since create_directories accepts an existing one.
    const std::filesystem::path empty = std::filesystem::temp_directory_path() / "traits-no-scenes";
    std::filesystem::create_directories(empty);
    engine::Harness harness({.assetsDir = empty, .echoLog = false});
    EXPECT_FALSE(IsBuilt(0));
    std::filesystem::remove_all(empty);
}

} // namespace
