#include "Scripts/Game/ChallengeProgress.h"

#include "Scripts/Client/Room.h"
#include "Scripts/Define.h"
#include "core/Random.h"
#include "platform/MemorySettings.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

const engine::LocalDate TODAY{2026, 12, 23};

TEST(ChallengeProgress, SplitSkipsEmptyAndNonNumericParts) {
    const struct {
        const char* text;
        std::vector<int> indexes;
    } cases[] = {{"3-17-8", {3, 17, 8}}, {"", {}}, {"3--8", {3, 8}}, {"x-4-", {4}}, {"a-b", {}}, {"12a-5", {5}}};
    for (const auto& c : cases) EXPECT_EQ(ChallengeProgress::Split(c.text), c.indexes) << c.text;
    EXPECT_EQ(ChallengeProgress::Join({3, 17, 8}), "3-17-8");
}

TEST(ChallengeProgress, TheSameDayDropsTheGameJustPlayedAndTheLastOneCompletesTheDay) {
    const struct {
        const char* stored;
        const char* remaining;
        bool completed;
    } cases[] = {{"3-17-8", "17-8", false}, {"8", "", true}, {"", "", true}};
    for (const auto& c : cases) {
        engine::MemorySettings settings;
        settings.SetString(Define::PP_ChallengeIndexs, c.stored);
        settings.SetString(Define::PP_ChallengeLastDate, TODAY.ToString());
        Room room;
        room.GameIndexs() = {3, 17, 8};
        engine::Rng random(1);
        ChallengeProgress::Advance(room, settings, TODAY, random);
        EXPECT_EQ(settings.GetString(Define::PP_ChallengeIndexs), c.remaining) << c.stored;
        EXPECT_EQ(settings.GetString(Define::PP_ChallengeDate), c.completed ? "23/12/2026" : "") << c.stored;
        EXPECT_EQ(room.GameIndexs(), (std::vector<int>{3, 17, 8}));
    }
}

TEST(ChallengeProgress, AChallengeFromAnEarlierDayGetsTwoFreshGames) {
    for (const char* language : {"English", "Chinese"}) {
        for (std::uint64_t seed = 1; seed < 40; ++seed) {
            engine::MemorySettings settings;
            settings.SetString(Define::PP_Language, language);
            settings.SetString(Define::PP_ChallengeIndexs, "3-17-8");
            settings.SetString(Define::PP_ChallengeLastDate, "22/12/2026");
            Room room;
            room.GameIndexs() = {3, 17, 8};
            room.SetStageIndex(1);
            engine::Rng random(seed);
            const auto remaining =
                ChallengeProgress::Advance(room, settings, TODAY, random, [](int index) { return index != 5; });
            ASSERT_EQ(remaining.size(), 2u);
            EXPECT_NE(remaining[0], remaining[1]);
            for (int index : remaining) {
                EXPECT_TRUE(index >= 0 && index < 26 && index != 5);
                if (std::string(language) != "Chinese") {
                    EXPECT_TRUE(index != 20 && index != 21);
                }
            }
            EXPECT_EQ(room.GameIndexs(), (std::vector<int>{3, remaining[0], remaining[1]}));
            EXPECT_EQ(room.StageIndex(), 0);
            EXPECT_EQ(settings.GetString(Define::PP_ChallengeIndexs), ChallengeProgress::Join(remaining));
            EXPECT_EQ(settings.GetString(Define::PP_ChallengeLastDate), "23/12/2026");
            EXPECT_FALSE(settings.Has(Define::PP_ChallengeDate));
        }
    }
}

} // namespace
