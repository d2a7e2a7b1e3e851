// Game 14: whole exams played by tapping cards, with right pairs, wrong attempts and ignored
// timeouts, through the level changes to nine cards and the clock's end, every record checked
// field by field; the boards' digits; a screenshot in both languages.
#include "app/games/support/ExpectRecords.h"
#include "app/games/support/GameFixture.h"
#include "app/games/support/GameShots.h"

#include "Scripts/Game/Game_14.h"
#include "ui/Button.h"
#include "ui/Image.h"

#include <set>
#include <string>
#include <vector>

namespace gametest {
namespace {

using engine::JsonValue;

constexpr int GAME_INDEX = 13;

class Game14Test : public OneGameTest<Game_14> {
protected:
    Game14Test() { openingSeconds = 0.3; }

    std::string Card(int i) const { return "Panel/Button_" + std::to_string(i + 1); }
    /// The pair's positions (0-based) and a card that is not in it.
    void Pair(int& a, int& b, int& other) const {
        a = g->question[0] - '1';
        b = g->question[1] - '1';
        other = (a == 0 || b == 0) ? ((a == 1 || b == 1) ? 2 : 1) : 0;
    }

    /// Plays one board: "R" the pair at once; "W" one wrong attempt first, "WW" two; with a
    /// leading "T" a pause past a time limit first. Returns the record it must leave.
    JsonValue PlayBoard(const std::string& how) {
        Game* game = Game::self;
        const double start = game->QuestionStartTime();
        const std::size_t saved = game->answerJSONs.size();
        const std::string question = g->question;
        const int level = g->level, value = g->levelValue;
        int a = 0, b = 0, other = 0;
        Pair(a, b, other);
        EXPECT_EQ(g->questionTexts[std::size_t(a)], g->questionTexts[std::size_t(b)]);
        std::string reaction;
        int wrongs = 0;
        for (char step : how) {
            if (step == 'T') {
                harness.StepSeconds(2.5);
                EXPECT_EQ(game->answerJSONs.size(), saved);
                continue;
            }
            harness.StepSeconds(0.1);
            if (step == 'W') {
                Tap(Card(a));
                EXPECT_FALSE(g->cards[std::size_t(a)]->IsInteractable());
                EXPECT_EQ(g->cardImages[std::size_t(a)]->color, g->colors[1]);
                Tap(Card(other));
                EXPECT_EQ(g->cardImages[std::size_t(a)]->color, g->colors[0]);
                EXPECT_TRUE(g->cards[std::size_t(a)]->IsInteractable());
                EXPECT_EQ(g->question, question); // the board stays
                reaction += (reaction.empty() ? "" : ",") + std::to_string(a + 1) + std::to_string(other + 1);
                ++wrongs;
            }
        }
        Tap(Card(b));
        const double end = Tap(Card(a));
        reaction += (reaction.empty() ? "" : ",") + std::to_string(b + 1) + std::to_string(a + 1);
        EXPECT_EQ(game->answerJSONs.size(), saved + 1);
        const int ms = Ms(end - start);
        const int responses = wrongs + 1;
        return {{"level", level},       {"level_value", value}, {"type", ""},        {"question", question},
                {"reaction", reaction}, {"index", records++},   {"reaction_ms", ms}, {"average_ms", ms / responses},
                {"count", responses},   {"success", true}};
    }
};

TEST_F(Game14Test, AnExamClimbsToNineCardsOnFirstTryRightsAndTheClockSavesAnUntouchedBoard) {
    GameData data = CatalogueRecord(GAME_INDEX);
    data.reaction = 2; // a time limit the game must ignore
    ASSERT_NE(Open(data), nullptr);
    ASSERT_EQ(g->levelCondition, 5);
    Game* game = Game::self;
    std::vector<JsonValue> expected;
    // Five first-try rights reach level 1, the wrong ones in between do not count.
    const std::vector<std::string> boards = {"R", "W", "R", "TWW", "R", "R",  "R", // level 0 -> 1
                                             "R", "R", "W", "R",   "R", "TR",      // level 1 -> 2
                                             "R", "R", "R", "R",   "R", "R"};      // level 2 stays
    for (std::size_t i = 0; i < boards.size(); ++i) {
        SCOPED_TRACE("board " + std::to_string(i));
        const int n = g->level == 0 ? 6 : 9;
        EXPECT_EQ(int(g->questionTexts.size()), n);
        for (int c = 6; c < 9; ++c) EXPECT_EQ(g->GetNode()->Find(Card(c))->ActiveSelf(), n == 9);
        expected.push_back(PlayBoard(boards[i]));
    }
    EXPECT_EQ(expected[6]["level"], 0);
    EXPECT_EQ(expected[7]["level"], 1);
    EXPECT_EQ(expected[7]["level_value"], 33);
    EXPECT_EQ(expected[12]["level"], 1);
    EXPECT_EQ(expected[13]["level"], 2);
    EXPECT_EQ(g->level, 2);
    // A wrong attempt on the open board, then the clock: the board is not saved; an untouched
    // one would be.
    const JsonValue open = ClosedRecord(2, 33, "", g->question, "*", records);
    harness.StepUntil([&] { return game->IsRunEnded(); }, 64 * 70);
    ASSERT_TRUE(game->IsRunEnded());
    expected.push_back(open);
    ExpectRecords(game->answerJSONs, expected);
}

TEST_F(Game14Test, ABoardWithOnlyWrongAttemptsIsSavedOnceAtTheEnd) {
    GameData data = CatalogueRecord(GAME_INDEX);
    data.second = 3;
    ASSERT_NE(Open(data), nullptr);
    int a = 0, b = 0, other = 0;
    Pair(a, b, other);
    harness.StepSeconds(0.2);
    Tap(Card(a));
    Tap(Card(other));
    harness.StepUntil([&] { return Game::self->IsRunEnded(); }, 64 * 5);
    ASSERT_TRUE(Game::self->IsRunEnded());
    // The game leaves it to the controller, which closes the answered board once, as failed.
    ASSERT_EQ(Game::self->GetAnswerSize(), 1);
    const JsonValue& record = Game::self->answerJSONs[0];
    EXPECT_EQ(record["reaction"], std::to_string(a + 1) + std::to_string(other + 1));
    EXPECT_EQ(record["count"], 0);
    EXPECT_EQ(record["success"], false);
}

TEST_F(Game14Test, BoardsHoldDifferentDigitsButOnePairAndTheQuestionNamesIt) {
    ASSERT_NE(Open(CatalogueRecord(GAME_INDEX)), nullptr);
    for (int n : {6, 9}) {
        SCOPED_TRACE(n);
        if (n == 9) g->level = 1, g->currentCardSize = 9;
        for (int i = 0; i < 500; ++i) {
            g->CreateQuestion();
            ASSERT_EQ(int(g->questionTexts.size()), n);
            const std::set<std::string> digits(g->questionTexts.begin(), g->questionTexts.end());
            EXPECT_EQ(int(digits.size()), n - 1);
            for (const auto& d : digits) EXPECT_TRUE(d >= "1" && d <= "8");
            ASSERT_EQ(g->question.size(), 2u);
            const int a = g->question[0] - '1', b = g->question[1] - '1';
            EXPECT_LT(a, b);
            EXPECT_EQ(g->questionTexts[std::size_t(a)], g->questionTexts[std::size_t(b)]);
            EXPECT_EQ(g->reaction, "*");
            for (int c = 0; c < n; ++c) EXPECT_EQ(g->cardTexts[std::size_t(c)]->text, g->questionTexts[std::size_t(c)]);
        }
    }
}

TEST_F(Game14Test, Screenshots) {
    for (const std::string language : {"Chinese", "English"}) {
        SCOPED_TRACE(language);
        ScreenLanguage words(language);
        const GameData data = CatalogueRecord(GAME_INDEX, ScreenLanguage::CatalogueLanguage(language));
        ASSERT_NE(Open(data), nullptr);
        Tap(Card(0));
        Tap(Card(0)); // the selected card is locked
        EXPECT_EQ(g->currentCardIndex, 0);
        EXPECT_EQ(g->reaction, "*");
        SaveShot(harness, "game14", "exam_" + language);

        ASSERT_NE(Open(data), nullptr);
        for (int i = 0; i < 5; ++i) PlayBoard("R");
        ASSERT_EQ(g->level, 1);
        harness.StepSeconds(0.3);
        Tap(Card(4));
        SaveShot(harness, "game14", "exam_nine_" + language);
    }
}

} // namespace
} // namespace gametest
