// Game 6: whole runs played by tapping the lit cards last lit first: the count rule's climb with
// right and wrong sequences and every record checked field by field, no early end and no time
// limit, the end by the clock, and screenshots in both languages.
#include "app/games/support/CardSequenceTest.h"

#include "Scripts/Game/Game_6.h"

namespace gametest {
namespace {

class Game6Test : public CardSequenceTest {
protected:
    Game6Test() {
        backward = true;
        averagePerTap = true;
        base = 0; // the catalogue sets no time limit
    }

    static GameData Record() { return CatalogueRecord(5); }
};

TEST_F(Game6Test, EveryThirdRightSequenceAddsACardWrongOnesNeverEndTheRunTheClockDoes) {
    ASSERT_NE(Open(Record()), nullptr);
    Game* game = Game::self;
    EXPECT_NE(dynamic_cast<Game_6*>(g), nullptr);
    EXPECT_EQ(g->levelCondition, 3);
    EXPECT_TRUE(GameTest::Shown("Text_Time")); // no practice: the exam's clock runs at once
    const struct {
        const char* play;
        int level; // after it
    } steps[] = {{"RRR", 1}, {"WRRWR", 2}, {"WWWWWWR", 2}, {"RR", 3}};
    for (const auto& step : steps) {
        PlayChecked(step.play);
        EXPECT_EQ(g->level, step.level);
        EXPECT_EQ(g->currentCardSize, step.level + 3);
        EXPECT_EQ(g->levelValue, step.level + 3);
        EXPECT_FALSE(game->IsRunEnded());
    }
    // The clock ends the run with the first card of a 6-card sequence tapped: saved, count -1.
    PlayChecked("P");
    EXPECT_TRUE(game->IsRunEnded());
    EXPECT_EQ(game->GetAnswerSize(), records);
}

TEST_F(Game6Test, TheLevelCountSetsWhenTheSequenceGrowsUpToNineCards) {
    const struct {
        int count;
        const char* cards; // of each right sequence in turn
    } cases[] = {
        {1, "3456789999"},
        {2, "334455"},
        {0, "3333"},
        {-1, "333"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("count " + std::to_string(c.count));
        GameData data = Record();
        data.level = c.count;
        data.second = 600;
        ASSERT_NE(Open(data), nullptr);
        for (const char* cards = c.cards; *cards; ++cards) {
            ASSERT_TRUE(WaitForTurn());
            EXPECT_EQ(g->currentCardSize, *cards - '0');
            PlayOne('R');
        }
    }
}

TEST_F(Game6Test, ATimeLimitHasNoEffect) {
    GameData data = Record();
    data.reaction = 1;
    ASSERT_NE(Open(data), nullptr);
    ASSERT_TRUE(WaitForTurn());
    harness.StepSeconds(10);
    EXPECT_EQ(Game::self->GetAnswerSize(), 0);
    EXPECT_FALSE(g->IsPresenting());
    const std::vector<int> taps = RightTaps();
    for (int c : taps) TapCard(c);
    ASSERT_EQ(Game::self->GetAnswerSize(), 1);
    EXPECT_EQ(Game::self->answerJSONs[0]["success"], true);
    EXPECT_EQ(Game::self->answerJSONs[0]["reaction"], Digits(taps));
}

TEST_F(Game6Test, ScreenshotsInBothLanguages) {
    ShootBothLanguages("game6", 5, false, "依出現的相反順序點擊卡片", "Tap the cards in reverse order, last one first");
}

} // namespace
} // namespace gametest
