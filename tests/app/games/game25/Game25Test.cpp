// Game 25: whole runs played by tapping the lit cards: the staircase of blocks with right, wrong
// and timed-out sequences and every record checked field by field, the ways a run ends, the
// practice with its retries, and screenshots mid-exam.
#include "app/games/support/GameFixture.h"

#include "Scripts/Game/GameQuickStart.h"
#include "Scripts/Game/Game_25.h"
#include "engine/testing/InputDriver.h"
#include "engine/testing/Screenshot.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "engine/ui/Texture.h"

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

/// What the player does with one sequence: R all right, W the second card first, T nothing.
using Pattern = std::string;

class Game25Test : public GameTest {
  protected:
    Game_25* Open(const GameData& data) {
        Game* game = OpenRun(data);
        g = game ? dynamic_cast<Game_25*>(game->currentGame) : nullptr;
        return g;
    }

    /// Steps until the sequence has been shown and the cards take taps.
    bool WaitForTurn() {
        return harness.StepUntil([&] { return !g->IsPresenting() || Game::self->IsRunEnded(); }, 2000) &&
               !Game::self->IsRunEnded();
    }

    /// Presses and releases a card; the release is stamped 4 ms after the frame. Returns its time.
    double TapCard(int card) {
        const engine::Vec2 at = engine::InputDriver::CenterOf(g->cards[std::size_t(card)].Get());
        QueueTouch(engine::InputSystem::TouchEvent::Down, at, Now());
        harness.StepFrame();
        const double up = Now() + 0.004;
        QueueTouch(engine::InputSystem::TouchEvent::Up, at, up);
        harness.StepFrame();
        return up;
    }

    static std::string Digits(const std::vector<int>& cards) {
        std::string out;
        for (int c : cards)
            out += std::to_string(c + 1);
        return out;
    }

    /// Plays one sequence as `what` says and returns the record it must leave.
    JsonValue PlayOne(char what) {
        Game* game = Game::self;
        EXPECT_TRUE(WaitForTurn());
        const std::vector<int> expected(g->answerIndexQ.begin(), g->answerIndexQ.end());
        const double start = game->QuestionStartTime();
        const int level = g->level, cards = g->currentCardSize;
        EXPECT_EQ(int(expected.size()), cards);
        EXPECT_EQ(g->question, Digits(expected));
        EXPECT_FLOAT_EQ(game->currentGameData.reaction, base * float(cards + 1));
        for (int c = 0; c < Game_25::CARD_COUNT; ++c) {
            const bool inSequence = std::find(expected.begin(), expected.end(), c) != expected.end();
            EXPECT_EQ(g->cards[std::size_t(c)]->GetComponent<engine::Button>()->interactable, inSequence)
                << c;
        }
        std::string reaction;
        double end = 0;
        bool success = false;
        if (what == 'R') {
            for (int c : expected)
                end = TapCard(c);
            reaction = Digits(expected);
            success = true;
        } else if (what == 'W') {
            end = TapCard(expected[1]);
            reaction = Digits({expected[1]});
        } else {
            const std::size_t saved = game->answerJSONs.size();
            harness.StepUntil([&] { return game->answerJSONs.size() > saved; }, 2000);
            end = Now();
            EXPECT_NEAR(end - start, base * float(cards + 1), FRAME);
        }
        const int ms = int(std::floor((end - start) * 1000 + 1e-6));
        return {{"level", level},
                {"level_value", cards},
                {"type", ""},
                {"question", Digits(expected)},
                {"reaction", reaction},
                {"index", records++},
                {"reaction_ms", ms},
                {"average_ms", ms},
                {"count", success ? 1 : 0},
                {"success", success}};
    }

    Game_25* g = nullptr;
    float base = 2;
    int records = 0;
};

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
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(game->answerJSONs[i].dump(), expected[i].dump()) << i;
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
    const struct {
        const char* name;
        Pattern firstPart, secondPart;
    } cases[] = {
        {"right at once", "R", "R"},
        {"retries", "WTWR", "WWR"},
        {"five tries", "R", "WTWWW"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Game::mode = GameMode::Practise;
        base = 0; // no limit in practice
        ASSERT_NE(Open(CatalogueRecord()), nullptr);
        Game* game = Game::self;
        EXPECT_TRUE(Shown("Image_Practise"));
        std::string first;
        for (char what : c.firstPart) {
            if (what == 'T') {
                // Without a limit nothing happens while the player waits.
                ASSERT_TRUE(WaitForTurn());
                harness.StepSeconds(20);
                EXPECT_FALSE(g->IsPresenting());
                continue;
            }
            ASSERT_TRUE(WaitForTurn());
            EXPECT_EQ(g->currentCardSize, 2);
            if (first.empty()) first = g->question;
            EXPECT_EQ(g->question, first); // the same sequence until it is right
            PlayOne(what);
        }
        // Announced: 3 cards.
        EXPECT_EQ(g->GetNode()->Find("LevelUpBanner/Text_Level")->GetComponent<engine::Text>()->text, "變3顆");
        std::string second;
        for (std::size_t i = 0; i < c.secondPart.size(); ++i) {
            ASSERT_TRUE(WaitForTurn());
            EXPECT_EQ(g->currentCardSize, 3);
            if (second.empty()) second = g->question;
            EXPECT_EQ(g->question, second);
            PlayOne(c.secondPart[i] == 'T' ? 'W' : c.secondPart[i]);
            EXPECT_EQ(Shown("Panel_Practise"), i + 1 == c.secondPart.size());
        }
        EXPECT_FALSE(g->GetNode()->ActiveSelf());
        ASSERT_TRUE(Shown("Panel_Practise/Card/Button_Start"));

        // The exam starts at three cards without an announcement, with its own limit.
        StartExamFromPrompt(g->GetNode());
        EXPECT_EQ(Game::mode, GameMode::Exam);
        EXPECT_EQ(game->GetAnswerSize(), 0);
        EXPECT_FALSE(g->GetNode()->Find("LevelUpBanner/Text_Level")->ActiveSelf());
        base = 2;
        records = 0;
        const JsonValue record = PlayOne('R');
        EXPECT_EQ(record["level_value"], 3);
        EXPECT_EQ(game->answerJSONs[0].dump(), record.dump());
    }
}

TEST_F(Game25Test, MidExamScreenshots) {
    SystemManager::Instance()->SetValue("level_up_seconds", "1.5");
    ASSERT_NE(Open(CatalogueRecord()), nullptr);
    const auto dir = std::filesystem::path(TRAIN_BIN_DIR) / ".." / "screenshots" / "game25";
    for (int i = 0; i < 5; ++i)
        PlayOne('R');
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
        if (card == sequence[1])
            EXPECT_NE(lit[std::size_t(card)], tile);
        else
            EXPECT_EQ(lit[std::size_t(card)], tile);
    }
    // Once the sequence has been shown every card looks the same: its positions are recalled.
    ASSERT_TRUE(WaitForTurn());
    ASSERT_TRUE(engine::SaveScreenshot(harness.GetEngine(), dir / "after_presentation.png"));
    lit = pixels();
    for (int card = 0; card < Game_25::CARD_COUNT; ++card)
        EXPECT_EQ(lit[std::size_t(card)], tile) << "card " << card;
}

} // namespace
} // namespace gametest
