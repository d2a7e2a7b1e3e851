// Game 5: whole runs played by tapping the lit cards in order: the window rule's climb to seven
// cards with right, wrong and timed-out sequences and every record checked field by field, the
// ends by four wrong sequences in a row and by the clock (also during an announcement), the
// practice with its retries, and screenshots in both languages.
#include "app/games/support/CardSequenceTest.h"

#include "Scripts/Game/Game_5.h"

namespace gametest {
namespace {

class Game5Test : public CardSequenceTest {
protected:
    Game5Test() { averagePerTap = true; }

    /// The catalogue's record of game index 4, with its own exam seconds when `second` >= 0.
    static GameData Record(int second = -1) {
        GameData data = CatalogueRecord(4);
        if (second >= 0) data.second = second;
        return data;
    }

    bool PanelShown() const { return g->GetNode()->Find("Panel")->ActiveSelf(); }
};

TEST_F(Game5Test, TheWindowRuleClimbsToSevenCardsAndFourWrongSequencesInARowEndTheRun) {
    SystemManager::Instance()->SetValue("level_up_seconds", "1.5");
    ASSERT_NE(Open(Record(600)), nullptr); // a long clock: the whole climb, then the threshold
    Game* game = Game::self;
    EXPECT_NE(dynamic_cast<Game_5*>(g), nullptr);
    EXPECT_FLOAT_EQ(g->intervalSeconds, 0.5f);
    EXPECT_FLOAT_EQ(g->levelUpSeconds, 1.5f);

    // Each level until 3 of its last 4 sequences are right.
    const char* levels[] = {"RTRR", "WRWRR", "RRRR", "RRWR"};
    for (int lv = 0; lv < 4; ++lv) {
        SCOPED_TRACE("level " + std::to_string(lv));
        EXPECT_EQ(g->level, lv);
        PlayChecked(levels[lv]);
        // Announced: the board hides behind "變N顆" without a limit, then the new sequence shows.
        EXPECT_EQ(g->level, lv + 1);
        EXPECT_TRUE(BannerShows());
        EXPECT_EQ(BannerText(), "變" + std::to_string(lv + 4) + "顆");
        EXPECT_FALSE(PanelShown());
        EXPECT_EQ(game->currentGameData.reaction, 0);
        const double from = Now();
        harness.StepUntil([&] { return PanelShown(); }, 400);
        EXPECT_NEAR(Now() - from, 1.5, FRAME);
    }
    // Seven cards is the top; a right sequence between wrong ones starts their count again.
    PlayChecked("RRRRRWWRWWW");
    EXPECT_EQ(g->level, 4);
    EXPECT_EQ(g->currentCardSize, 7);
    EXPECT_FALSE(game->IsRunEnded());
    PlayChecked("W");
    EXPECT_TRUE(game->IsRunEnded());
    EXPECT_EQ(game->GetAnswerSize(), records);
}

TEST_F(Game5Test, TheClockEndsTheRunAndSavesAPartlyAnsweredSequenceOnly) {
    // A steady player who is always right reaches the top level within the catalogue's exam.
    ASSERT_NE(Open(Record()), nullptr);
    Game* game = Game::self;
    while (WaitForTurn(64 * 30)) PlayChecked("R");
    EXPECT_TRUE(game->IsRunEnded());
    EXPECT_EQ(g->level, Game_5::MAX_LEVEL);
    EXPECT_EQ(game->GetAnswerSize(), records) << "the sequence the clock cut off saves nothing";

    // One card tapped when the clock runs out: saved with count -1.
    ASSERT_NE(Open(Record(10)), nullptr);
    PlayChecked("RR");
    const engine::JsonValue last = PlayOne('P');
    ASSERT_EQ(Game::self->GetAnswerSize(), 3);
    EXPECT_EQ(Game::self->answerJSONs[2].dump(), last.dump());
}

TEST_F(Game5Test, AnAnnouncementCutOffByTheClockStartsNoQuestionAfterTheRun) {
    SystemManager::Instance()->SetValue("level_up_seconds", "10");
    ASSERT_NE(Open(Record(20)), nullptr);
    Game* game = Game::self;
    PlayChecked("RRRR");
    ASSERT_TRUE(BannerShows());
    harness.StepUntil([&] { return game->IsRunEnded(); }, 64 * 20);
    ASSERT_TRUE(game->IsRunEnded());
    const double started = game->QuestionStartTime();
    harness.StepSeconds(30);
    EXPECT_EQ(game->QuestionStartTime(), started);
    EXPECT_EQ(game->GetAnswerSize(), 4);
    EXPECT_TRUE(g->IsPresenting());
    for (const engine::NodeRef& card : g->cards) EXPECT_FALSE(card->GetComponent<engine::Button>()->interactable);
}

TEST_F(Game5Test, TheLevelBannerInBothLanguages) {
    for (const char* language : {"Chinese", "English"}) {
        SCOPED_TRACE(language);
        UseLanguage(language);
        GameData data = CatalogueRecord(4, language == std::string("English") ? "en" : "zh-TW");
        ASSERT_NE(Open(data), nullptr);
        PlayChecked("RRRR");
        ASSERT_TRUE(BannerShows());
        EXPECT_EQ(BannerText(), Game_25::LevelText(4));
        harness.StepSeconds(0.6);
        Screenshot("game5", std::string("level_up_") + language);
    }
}

TEST_F(Game5Test, PractiseRepeatsAWrongSequenceThenEndsAfterARightOneOrTheFifthTry) { PlayPractiseCases(Record(), 3); }

TEST_F(Game5Test, ScreenshotsInBothLanguages) {
    ShootBothLanguages("game5", 4, true, "依出現的順序點擊卡片", "Tap the cards in the order they lit up");
}

} // namespace
} // namespace gametest
