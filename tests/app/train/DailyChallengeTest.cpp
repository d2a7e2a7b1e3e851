// The daily challenge: resuming a begun challenge, drawing a new one, the language's exclusions,
// and the cases without enough games.
#include "TrainFixture.h"

#include "Scripts/Game/ChallengeProgress.h"
#include "Scripts/Game/GameTraits.h"
#include "ui/Button.h"

#include <set>

namespace traintest {
namespace {

// A stored challenge lists the games still to play, joined by dashes. One or two left means it was
// begun; three means it was only drawn. Indexes run from 0 to 25, and one bad part voids the whole
// text, so "9-x" does not yield 9.
TEST(DailyChallengeText, StoredChallengesParseOnlyWhenBegunAndWellFormed) {
    struct Case {
        const char* stored;
        std::optional<std::vector<int>> games;
    };
    const Case cases[] = {
        {"", std::nullopt},
        {"5-9-12", std::nullopt}, // three games: drawn again
        {"9-12", std::vector<int>{9, 12}},
        {"12", std::vector<int>{12}},
        {"0-25", std::vector<int>{0, 25}},
        {"9-x", std::nullopt},
        {"9--12", std::nullopt},
        {"-9", std::nullopt},
        {"26", std::nullopt},
        {"9-12-", std::nullopt},
        {" 9", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(DailyChallenge::ParseBegun(c.stored), c.games) << "'" << c.stored << "'";
}

// The count is three minus the games left: "9-12" gives 1 and "12" gives 2, whatever the
// completion date says. With nothing stored the date decides, 3 if it equals today and 0
// otherwise. Unreadable text gives 0 even when today's date is recorded.
TEST(DailyChallengeText, ProgressCountsTheGamesPlayedAndTheDayDone) {
    struct Case {
        const char* stored;
        const char* completed;
        int done;
    };
    const Case cases[] = {
        {"", "", 0},                 // never played
        {"5-9-12", "25/12/2026", 0}, // drawn, not begun (a completion of today lies behind it)
        {"9-12", "", 1},
        {"12", "24/12/2026", 2},
        {"", "25/12/2026", 3},    // completed today
        {"", "24/12/2026", 0},    // completed yesterday: a new day
        {"9-x", "25/12/2026", 0}, // unreadable: nothing to show
    };
    for (const Case& c : cases)
        EXPECT_EQ(DailyChallenge::DoneCount(c.stored, c.completed, "25/12/2026"), c.done) << "'" << c.stored << "'";
}

TEST_F(TrainTest, TheButtonResumesABegunChallengeOrDrawsANewOne) {
    struct Case {
        const char* stored;
        std::vector<int> games; ///< empty: a fresh draw of three
    };
    const Case cases[] = {
        {"9-12", {9, 12}}, {"12", {12}}, {"5-9-12", {}}, {"", {}}, {"not-a-challenge", {}},
    };
    SetCatalogue(FullCatalogue());
    OpenHost();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // Emptying the room keeps one round's games from passing for the next one's. No frame is
        // stepped between the presses, so the scene change is awaited once, after the loop.
        TheRoom().Clear();
        Stored().SetString(Define::PP_ChallengeIndexs, c.stored);
        Challenge()->PlayButton()->GetComponent<engine::Button>()->Press();
        const std::vector<int>& games = TheRoom().GameIndexs();
        if (c.games.empty()) {
            EXPECT_EQ(games.size(), 3u);
            // A set drops duplicates, so equal sizes mean that no game was drawn twice.
            EXPECT_EQ(std::set<int>(games.begin(), games.end()).size(), games.size()) << "distinct games";
        } else {
            EXPECT_EQ(games, c.games);
        }
        EXPECT_TRUE(TheRoom().IsChallenge());
        EXPECT_EQ(TheRoom().StageIndex(), 0);
        // The stored text must match the room after both paths: resuming {9, 12} leaves "9-12",
        // while a new draw replaces what was there, even unreadable text.
        EXPECT_EQ(Stored().GetString(Define::PP_ChallengeIndexs), ChallengeProgress::Join(games));
    }
    EXPECT_TRUE(WaitForScene(Define::SCENE_GAME_INTRO));
}

TEST_F(TrainTest, DrawsLeaveOutTheLanguagesGamesAndGamesNotBuilt) {
    SetCatalogue(FullCatalogue());
    OpenHost();
    Stored().SetString(Define::PP_Language, "English");
    std::set<int> drawn;
    // Sixty rounds give 180 picks from at most 26 games, so a game that should be left out would
    // almost surely turn up if it were allowed.
    for (int round = 0; round < 60; ++round) {
        // The exclusions are passed in directly here, so the stored language matters only for the
        // call of Play further down.
        const std::vector<int> games = DailyChallenge::Draw(Train()->activeGameIndexList, LanguageRemoveIndexs(1));
        ASSERT_EQ(games.size(), 3u);
        drawn.insert(games.begin(), games.end());
    }
    EXPECT_FALSE(drawn.contains(20));
    EXPECT_FALSE(drawn.contains(21));
    EXPECT_FALSE(drawn.contains(UNBUILT_INDEX));
    EXPECT_GT(drawn.size(), 10u) << "the draw is random";

    // This text has two games and so counts as begun. Play keeps 7 and drops the other instead of
    // drawing a new set.
    Stored().SetString(Define::PP_ChallengeIndexs, "7-" + std::to_string(UNBUILT_INDEX));
    Challenge()->Play();
    EXPECT_EQ(TheRoom().GameIndexs(), std::vector<int>{7}) << "a begun challenge skips a game that cannot be played";
}

TEST_F(TrainTest, TwoPlayableGamesMakeAChallengeOfTwo) {
    // English leaves out game 20 and the unbuilt one has no screen, so only 2 and 9 remain and the
    // challenge is shorter than three.
    SetCatalogue({Record(2, 2, 1), Record(9, 5, 1), Record(20, 4, 1), Record(UNBUILT_INDEX, 1, 1)});
    OpenHost();
    Stored().SetString(Define::PP_Language, "English");
    Challenge()->Play();
    std::vector<int> games = TheRoom().GameIndexs();
    // The draw order is random, so the games are sorted before they are compared.
    std::sort(games.begin(), games.end());
    EXPECT_EQ(games, (std::vector<int>{2, 9}));
}

TEST_F(TrainTest, WithoutAnyGameToPlayTheChallengeStaysOnTheHomeScreenWithAMessage) {
    SetCatalogue({Record(UNBUILT_INDEX, 1, 1)});
    OpenHost();
    Challenge()->PlayButton()->GetComponent<engine::Button>()->Press();
    harness.StepFrames(2);
    EXPECT_EQ(BoxText(), Lang::getString("no_challenge_game"));
    EXPECT_TRUE(TheRoom().GameIndexs().empty());
    EXPECT_FALSE(TheRoom().IsChallenge());
    // Nothing may be stored on this path, or the next press would try to resume a challenge that
    // never started.
    EXPECT_EQ(Stored().GetString(Define::PP_ChallengeIndexs), "");
    // The extra second would let a wrongly started scene change finish and be noticed.
    harness.StepSeconds(1);
    EXPECT_EQ(harness.Scenes().ActiveSceneName(), "TrainHost");
}

TEST_F(TrainTest, ALanguageChangeRedrawsOnlyAPendingChallenge) {
    SetCatalogue(FullCatalogue());
    OpenHost();
    Stored().SetString(Define::PP_Language, "English");
    // Both stored games are excluded in English, so none of them can stay. The result has three
    // games again and not two, because the challenge is drawn anew.
    Stored().SetString(Define::PP_ChallengeIndexs, "20-21");
    Challenge()->RedrawPending();
    // Split reads the text here because ParseBegun refuses a list of three games.
    const auto redrawn = DailyChallenge::Split(Stored().GetString(Define::PP_ChallengeIndexs));
    ASSERT_TRUE(redrawn);
    EXPECT_EQ(redrawn->size(), 3u);
    for (int game : *redrawn) EXPECT_TRUE(game != 20 && game != 21) << game;

    // With nothing stored there is no pending challenge, and the redraw must not create one.
    Stored().SetString(Define::PP_ChallengeIndexs, "");
    Challenge()->RedrawPending();
    EXPECT_EQ(Stored().GetString(Define::PP_ChallengeIndexs), "");
}

TEST_F(TrainTest, TheOlderGamesButtonWithoutItsScreenShowsAMessage) {
    // A record with the old status makes the older games button appear, which is asserted before
    // the tap.
    SetCatalogue({Record(4, 1, 1, "舊遊戲", GameData::STATUS_OLD)});
    OpenHost();
    ASSERT_TRUE(Challenge()->PlayOldButton()->ActiveInHierarchy());
    ASSERT_TRUE(input.Tap(Challenge()->PlayOldButton()->Path()));
    harness.StepFrames(2);
    // The expected result depends on the assets at hand: with the screen present it must load,
    // without it the message box must say that the game is not ready.
    if (harness.GetEngine().GetAssets().Exists("Scenes/GameOld"))
        EXPECT_TRUE(harness.Scenes().IsLoaded(Define::SCENE_GAME_OLD));
    else EXPECT_EQ(BoxText(), Lang::getString("game_not_ready"));
}

} // namespace
} // namespace traintest
