// Game 25: whole runs played by tapping the lit cards: the staircase of blocks with right, wrong
// and timed-out sequences and every record checked field by field, the ways a run ends, the
// practice with its retries, and screenshots mid-exam.
#include "app/games/support/CardSequenceTest.h"

#include "Scripts/Game/GameQuickStart.h"
#include "Scripts/Game/Game_25.h"
#include "testing/InputDriver.h"
#include "testing/Screenshot.h"
#include "ui/Button.h"
#include "ui/Text.h"
#include "gfx/Texture.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace gametest {
namespace {

using engine::JsonValue;

/// The catalogue's record of game index 24, with its own base time limit when `reaction` >= 0.
GameData CatalogueRecord(float reaction = -1) {
    GameData data = gametest::CatalogueRecord(24);
    if (reaction >= 0) data.reaction = reaction;
    return data;
}

/// What the player does with one sequence (see CardSequenceTest::PlayOne).
using Pattern = std::string;

class Game25Test : public CardSequenceTest {};

TEST_F(Game25Test, PassingEveryBlockClimbsFromThreeToNineCardsAndEndsAfterThePlan) {
    SystemManager::Instance()->SetValue("level_up_seconds", "1.5");
    ASSERT_NE(Open(CatalogueRecord()), nullptr);
    Game* game = Game::self;
    EXPECT_FLOAT_EQ(g->intervalSeconds, 0.5f);
    EXPECT_FLOAT_EQ(g->levelUpSeconds, 1.5f);

    std::vector<JsonValue> expected;
    std::string previous;
    const Pattern blocks[] = {"RRWRR", "RTRRR", "RRRWR", "WRRRR", "RRRRW", "RWRRR", "RRRRR"};
    for (int block = 0; block < Game_25::BLOCKS; ++block) {
        SCOPED_TRACE("block " + std::to_string(block));
        if (block > 0) {
            // Announced: the board hides behind "變N顆" for the pause, then the sequence shows.
            EXPECT_FALSE(g->GetNode()->Find("Panel")->ActiveSelf());
            EXPECT_TRUE(g->GetNode()->Find("LevelUpBanner/Text_Level")->ActiveSelf());
            EXPECT_EQ(g->GetNode()->Find("LevelUpBanner/Text_Level")->GetComponent<engine::Text>()->text,
                      "變" + std::to_string(block + 3) + "顆");
            EXPECT_EQ(game->currentGameData.reaction, 0); // no limit while announcing
            const double from = Now();
            harness.StepUntil([&] { return g->GetNode()->Find("Panel")->ActiveSelf(); }, 400);
            EXPECT_NEAR(Now() - from, 1.5, FRAME);
            harness.StepSeconds(0.5);
            EXPECT_FALSE(g->GetNode()->Find("LevelUpBanner/Text_Level")->ActiveSelf());
        }
        EXPECT_EQ(g->level, block);
        for (char what : blocks[block]) {
            expected.push_back(PlayOne(what));
            const std::string question = expected.back()["question"];
            EXPECT_NE(question, previous);
            previous = question;
        }
    }
    EXPECT_TRUE(game->IsRunEnded());
    EXPECT_EQ(g->currentCardSize, 9);
    ASSERT_EQ(game->answerJSONs.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(game->answerJSONs[i].dump(), expected[i].dump()) << i;
}

TEST_F(Game25Test, ARunEndsByItsBlockOrThresholdRule) {
    const struct {
        const char* name;
        Pattern play;
        int level; // where it ends
    } cases[] = {
        {"two of five right fail the block", "WRWRW", 0},
        {"one of the last four right can no longer pass", "WWRW", 0},
        {"four wrong at once", "WWWW", 0},
        {"the next block fails early", "RRRRRWWWW", 1},
        {"three of five pass, then two of five fail", "RWRWRRWWRW", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        records = 0;
        ASSERT_NE(Open(CatalogueRecord()), nullptr);
        for (char what : c.play) {
            ASSERT_FALSE(Game::self->IsRunEnded());
            PlayOne(what);
        }
        EXPECT_TRUE(Game::self->IsRunEnded());
        EXPECT_EQ(Game::self->GetAnswerSize(), int(c.play.size()));
        EXPECT_EQ(g->level, c.level);
    }
}

TEST_F(Game25Test, ATimeLimitCountsFromTheEndOfThePresentation) {
    base = 0.5f; // 2 s for 3 cards, shorter than their presentation
    ASSERT_NE(Open(CatalogueRecord(base)), nullptr);
    Game* game = Game::self;
    ASSERT_TRUE(WaitForTurn());
    EXPECT_EQ(game->GetAnswerSize(), 0);
    const double start = game->QuestionStartTime();
    harness.StepUntil([&] { return game->GetAnswerSize() > 0; }, 400);
    EXPECT_NEAR(Now() - start, 2, FRAME);
    EXPECT_EQ(game->answerJSONs[0]["reaction"], "");
    EXPECT_EQ(game->answerJSONs[0]["success"], false);
}

TEST_F(Game25Test, PractiseRepeatsAWrongSequenceThenEndsAfterARightOneOrTheFifthTry) {
    PlayPractiseCases(CatalogueRecord(), 3);
}

TEST_F(Game25Test, MidExamScreenshots) {
    SystemManager::Instance()->SetValue("level_up_seconds", "1.5");
    ASSERT_NE(Open(CatalogueRecord()), nullptr);
    const auto dir = std::filesystem::path(TRAIN_BIN_DIR) / ".." / "screenshots" / "game25";
    for (int i = 0; i < 5; ++i) PlayOne('R');
    harness.StepSeconds(0.6);
    ASSERT_TRUE(engine::SaveScreenshot(harness.GetEngine(), dir / "level_up.png"));
    // Mid-presentation of four cards: only the card flashing now is lit; the first has gone dark.
    harness.StepSeconds(1.5 - 0.6 + 0.5 + 2 * 0.7 + 0.2);
    ASSERT_TRUE(engine::SaveScreenshot(harness.GetEngine(), dir / "presentation.png"));
    const std::vector<int> sequence(g->answerIndexQ.begin(), g->answerIndexQ.end());
    ASSERT_EQ(sequence.size(), 4u);
    const engine::Color tile = engine::Color::White();
    auto pixels = [&] {
        auto frame = engine::CaptureFrame(harness.GetEngine());
        std::vector<engine::Color> out;
        for (const engine::NodeRef& card : g->cards) {
            const engine::Vec2 c = engine::InputDriver::CenterOf(card.Get());
            out.push_back(frame ? frame->GetPixel(int(c.x) + 60, 1920 - int(c.y) - 60) : engine::Color{});
        }
        return out;
    };
    auto lit = pixels();
    for (int card = 0; card < Game_25::CARD_COUNT; ++card) {
        SCOPED_TRACE("card " + std::to_string(card));
        if (card == sequence[1]) EXPECT_NE(lit[std::size_t(card)], tile);
        else EXPECT_EQ(lit[std::size_t(card)], tile);
    }
    // Once the sequence has been shown every card looks the same: its positions are recalled.
    ASSERT_TRUE(WaitForTurn());
    ASSERT_TRUE(engine::SaveScreenshot(harness.GetEngine(), dir / "after_presentation.png"));
    lit = pixels();
    for (int card = 0; card < Game_25::CARD_COUNT; ++card) EXPECT_EQ(lit[std::size_t(card)], tile) << "card " << card;
}

} // namespace
} // namespace gametest
