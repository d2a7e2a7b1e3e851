// Game 26: whole runs played by tapping the lit cards last lit first: the staircase of blocks
// from two to eight cards with right, wrong and timed-out sequences and every record checked field
// by field, the ways a run ends, the practice with its retries, and screenshots in both languages.
#include "app/games/support/CardSequenceTest.h"

#include "Scripts/Game/Game_26.h"

namespace gametest {
namespace {

class Game26Test : public CardSequenceTest {
protected:
    Game26Test() { backward = true; }

    static GameData Record() { return CatalogueRecord(25); }
};

TEST_F(Game26Test, PassingEveryBlockClimbsFromTwoToEightCardsAndEndsAfterThePlan) {
    SystemManager::Instance()->SetValue("level_up_seconds", "1.5");
    ASSERT_NE(Open(Record()), nullptr);
    Game* game = Game::self;
    EXPECT_NE(dynamic_cast<Game_26*>(g), nullptr);
    EXPECT_FLOAT_EQ(g->intervalSeconds, 0.5f);

    // W taps the second card to answer first: in a 2-card block that is the first lit.
    const char* blocks[] = {"RWRRR", "RTRRR", "RRRWR", "WRRRR", "RRRRW", "RWRRR", "RRRRR"};
    for (int block = 0; block < Game_25::BLOCKS; ++block) {
        SCOPED_TRACE("block " + std::to_string(block));
        if (block > 0) {
            EXPECT_TRUE(BannerShows());
            EXPECT_EQ(BannerText(), "變" + std::to_string(block + 2) + "顆");
            EXPECT_EQ(game->currentGameData.reaction, 0);
        }
        EXPECT_EQ(g->level, block);
        EXPECT_EQ(g->currentCardSize, block + 2);
        PlayChecked(blocks[block]);
    }
    EXPECT_TRUE(game->IsRunEnded());
    EXPECT_EQ(g->currentCardSize, 8);
    EXPECT_EQ(game->GetAnswerSize(), 35);
}

TEST_F(Game26Test, ARunEndsByItsBlockOrThresholdRule) {
    const struct {
        const char* name;
        const char* play;
        int level; // where it ends
    } cases[] = {
        {"two of five right fail the block", "WRWRW", 0},
        {"four wrong at once", "WWWW", 0},
        {"three of five pass, then two of five fail", "RWRWRRWWRW", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(Open(Record()), nullptr);
        PlayChecked(c.play);
        EXPECT_TRUE(Game::self->IsRunEnded());
        EXPECT_EQ(Game::self->GetAnswerSize(), int(std::string(c.play).size()));
        EXPECT_EQ(g->level, c.level);
    }
}

TEST_F(Game26Test, PractiseRepeatsAWrongSequenceThenEndsAfterARightOneOrTheFifthTry) { PlayPractiseCases(Record(), 2); }

TEST_F(Game26Test, ScreenshotsInBothLanguages) {
    ShootBothLanguages("game26", 25, true, "依亮燈的相反順序點擊卡片",
                       "Tap the cards in reverse order, last lit first");
}

} // namespace
} // namespace gametest
