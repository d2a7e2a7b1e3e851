// Game 10: the equation generator over many seeds (exactly one fitting operator, exact division,
// no repeats), whole exams played with right and wrong operators and timeouts up to the threshold
// and the clock, every record checked field by field; the fixed practice with its completed
// equations and next button; screenshots in both languages.
#include "app/games/support/GameFixture.h"
#include "app/games/support/ExpectRecords.h"
#include "app/games/support/GameShots.h"

#include "Scripts/Game/Game_10.h"
#include "ui/Button.h"

#include <set>
#include <string>
#include <vector>

namespace gametest {
namespace {

using engine::JsonValue;

constexpr int GAME_INDEX = 9;

/// The operators that make a ▢ b = result true, with real division.
int FittingOperators(int a, int b, int result) {
    // Division counts only when it is exact, so 3 ▢ 2 = 1 has one fitting operator here, minus,
    // although Game_10::Fits accepts ÷ for it too. The zero test has to stand before the
    // remainder, because && stops there and a % 0 is undefined. 4 ▢ 2 = 2 gives a count of 2:
    // minus and ÷ both fit.
    const bool fits[] = {a + b == result, a - b == result, a * b == result, b != 0 && a % b == 0 && a / b == result};
    int n = 0;
    for (bool f : fits) n += f ? 1 : 0;
    return n;
}

TEST(Game10Equations, EveryEquationHasExactlyOneFittingOperatorAndNeverRepeatsTheLast) {
    std::set<int> operators;
    bool belowOne = false;
    for (std::uint64_t seed = 1; seed <= 300; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        engine::Rng rng(seed);
        // Holds the key of the equation before, which Generate has to avoid. It starts empty for
        // each seed, so the no-repeat rule is checked within one seed.
        std::string last;
        for (int i = 0; i < 200; ++i) {
            const Game_10::Equation e = Game_10::Generate(rng, last);
            ASSERT_EQ(FittingOperators(e.a, e.b, e.result), 1) << e.a << " " << e.op << " " << e.b << " = " << e.result;
            ASSERT_TRUE(Game_10::Fits(e.op, e.a, e.b, e.result));
            ASSERT_NE(e.Key(), last);
            // A division is checked through its quotient: the dividend is result * b, so it can
            // reach 81, well beyond the 1 to 9 of the other operators' operands. A divisor of 1 is
            // barred because a ÷ 1 and a × 1 give the same result.
            if (e.op == Game_10::Divide) {
                ASSERT_GE(e.b, 2);
                ASSERT_LE(e.b, 9);
                ASSERT_GE(e.result, 1);
                ASSERT_LE(e.result, 9);
                ASSERT_EQ(e.a, e.result * e.b);
            } else {
                ASSERT_GE(e.a, 1);
                ASSERT_LE(e.a, 9);
                ASSERT_GE(e.b, 1);
                ASSERT_LE(e.b, 9);
            }
            // Never an equation two operators fit, such as 2 ▢ 2 = 4, 4 ▢ 1 = 4 or 4 ▢ 2 = 2.
            for (const auto& [a, b, r] : {std::tuple{2, 2, 4}, {4, 1, 4}, {4, 2, 2}})
                ASSERT_FALSE(e.a == a && e.b == b && e.result == r);
            operators.insert(e.op);
            // With operands from 1 up, a sum is at least 2 and a product or quotient at least 1,
            // so only a subtraction such as 3 - 7 can set this.
            belowOne = belowOne || e.result < 1;
            last = e.Key();
        }
    }
    EXPECT_EQ(operators.size(), 4u);
    EXPECT_TRUE(belowOne); // subtraction reaches 0 and below
}

TEST(Game10Equations, FitsNeverDividesByZeroAndTruncates) {
    EXPECT_FALSE(Game_10::Fits(Game_10::Divide, 5, 0, 0));
    EXPECT_TRUE(Game_10::Fits(Game_10::Divide, 3, 2, 1)); // truncating, so 3 - 2 = 1 is never asked
    EXPECT_TRUE(Game_10::Fits(Game_10::Subtract, 3, 7, -4));
    EXPECT_EQ(Game_10::BlankText(3, 4, 12), "3  ▢  4  =  12");
    EXPECT_EQ(Game_10::CompletedText(2, Game_10::Subtract, 1, 1), "2  －  1  =  1");
}

class Game10Test : public GameTest {
protected:
    // Each run numbers its records from 0, so the expected index restarts here.
    Game_10* Open(const GameData& data, GameMode mode = GameMode::Exam) {
        records = 0;
        g = OpenGame<Game_10>(data, mode);
        return g;
    }

    std::string Equation() const { return g->questionText ? g->questionText->text : "<none>"; }
    // Operators count from 0 and the buttons from 1: op 2 taps Button_3.
    void TapOperator(int op) { Tap("Panel_Answer/Button_" + std::to_string(op + 1)); }

    /// Plays one equation: R the right operator, W the next one, T nothing until the time limit.
    /// Returns the record it must leave.
    JsonValue PlayOne(char what) {
        Game* game = Game::self;
        harness.StepSeconds(0.4);
        // Start, code and record count are read before the answer, because an answer in the exam
        // saves a record and brings the next equation.
        const double start = game->QuestionStartTime();
        const std::string code = g->question;
        EXPECT_EQ(code, std::to_string(g->answerIndex + 1));
        EXPECT_NE(Equation().find("▢"), std::string::npos);
        const std::size_t saved = game->answerJSONs.size();
        double end = 0;
        std::string reaction;
        if (what == 'T') {
            // The wait ends on the frame that saves the record. A timeout is noticed only when a
            // frame runs, hence the tolerance of one FRAME. The 800 bounds the wait, so a missing
            // timeout fails the test instead of hanging it.
            harness.StepUntil([&] { return game->answerJSONs.size() > saved; }, 800);
            end = Now();
            EXPECT_NEAR(end - start, game->currentGameData.reaction, FRAME);
        } else {
            // One operator fits each equation, so the next one round is wrong; the remainder turns
            // 3 back to 0.
            const int op = what == 'R' ? g->answerIndex : (g->answerIndex + 1) % Game_10::OPERATOR_COUNT;
            const double tapped = Tap("Panel_Answer/Button_" + std::to_string(op + 1));
            end = tapped;
            reaction = std::to_string(op + 1);
        }
        EXPECT_EQ(game->answerJSONs.size(), saved + 1);
        // The time runs to the tap's own time, or for a timeout to the frame that saved it, so a
        // timeout has a time but an empty reaction.
        const int ms = Ms(end - start);
        return gametest::OneAnswerRecord("", code, reaction, records++, ms, what == 'R');
    }

    Game_10* g = nullptr;
    int records = 0;
};

TEST_F(Game10Test, AnExamEndsAfterFiveWrongInARow) {
    ASSERT_NE(Open(CatalogueRecord(GAME_INDEX)), nullptr);
    Game* game = Game::self;
    std::vector<JsonValue> expected;
    std::string previous;
    // Wrong taps and timeouts count alike as misses. The script reaches a streak of two (WT), then
    // of four (WWWT) that an R resets, and the run has to go on; the last five letters, TWWWT, are
    // the first streak of five and must end it.
    PlayScript("RRWTRWWWTRRTWWWT", [&](char what) {
        ASSERT_FALSE(game->IsRunEnded());
        EXPECT_NE(Equation() + g->question, previous);
        previous = Equation() + g->question;
        expected.push_back(PlayOne(what));
    });
    EXPECT_TRUE(game->IsRunEnded());
    ExpectRecords(Game::self->answerJSONs, expected);
}

TEST_F(Game10Test, TheClockSavesTheOpenEquationUnanswered) {
    GameData data = CatalogueRecord(GAME_INDEX);
    // A short run of right answers only: no streak of misses can end it, so the clock has to.
    data.second = 6;
    ASSERT_NE(Open(data), nullptr);
    Game* game = Game::self;
    std::vector<JsonValue> expected;
    while (Now() < 4.5) expected.push_back(PlayOne('R'));
    const std::string open = g->question;
    harness.StepUntil([&] { return game->IsRunEnded(); }, 400);
    ASSERT_TRUE(game->IsRunEnded());
    // An equation the clock cuts off is saved with count -1, no reaction and zero times, under the
    // next free index.
    expected.push_back({{"level", 0},
                        {"level_value", 0},
                        {"type", ""},
                        {"question", open},
                        {"reaction", ""},
                        {"index", records++},
                        {"reaction_ms", 0},
                        {"average_ms", 0},
                        {"count", -1},
                        {"success", false}});
    ExpectRecords(Game::self->answerJSONs, expected);
}

TEST_F(Game10Test, PractiseShowsFourFixedEquationsAndTheAnswerAfterAWrongOne) {
    const struct {
        const char* name;
        std::string play; // per equation: R right, W wrong (then Next), T timeout (then Next)
    } cases[] = {{"all right", "RRRR"}, {"wrong, timeout and wrong last", "WRTW"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(Open(CatalogueRecord(GAME_INDEX), GameMode::Practise), nullptr);
        Game* game = Game::self;
        EXPECT_TRUE(Shown("Image_Practise"));
        // The equations use the four operators in order, so i is both the place in the list and
        // the right operator for it.
        const char* shown[] = {"1  ▢  1  =  2", "2  ▢  1  =  1", "2  ▢  3  =  6", "2  ▢  2  =  1"};
        const char* completed[] = {"1  ＋  1  =  2", "2  －  1  =  1", "2  ×  3  =  6", "2  ÷  2  =  1"};
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            harness.StepSeconds(0.4);
            EXPECT_EQ(Equation(), shown[i]);
            EXPECT_EQ(g->answerIndex, i);
            const char what = c.play[std::size_t(i)];
            const std::size_t saved = game->answerJSONs.size();
            if (what == 'R') {
                TapOperator(i);
                EXPECT_EQ(game->answerJSONs.size(), saved + 1);
            } else {
                if (what == 'T') harness.StepSeconds(game->currentGameData.reaction + 0.1);
                else TapOperator((i + 1) % 4);
                EXPECT_EQ(game->answerJSONs.size(), saved); // not saved in practice
                EXPECT_EQ(Equation(), completed[i]);
                EXPECT_TRUE(g->GetNode()->Find("Button_Next")->ActiveSelf());
                // The operators are locked while the answer shows, so a second tap cannot answer
                // the same equation again.
                EXPECT_FALSE(g->answerBtns[0]->IsInteractable());
                harness.StepSeconds(10); // the answer stays until Next
                EXPECT_EQ(Equation(), completed[i]);
                Tap("Button_Next");
                EXPECT_FALSE(g->GetNode()->Find("Button_Next")->ActiveSelf());
                if (i < 3) {
                    EXPECT_TRUE(g->answerBtns[0]->IsInteractable());
                }
            }
            EXPECT_EQ(g->GetNode()->ActiveSelf(), i < 3);
        }
        ASSERT_TRUE(Shown("Panel_Practise/Card/Button_Start"));
        StartExamFromPrompt(g->GetNode());
        EXPECT_EQ(Game::mode, GameMode::Exam);
        // The right answers saved in practice are dropped when the exam starts, so its first
        // record has index 0 again.
        EXPECT_EQ(game->GetAnswerSize(), 0);
        records = 0;
        const JsonValue record = PlayOne('R');
        ExpectRecords(Game::self->answerJSONs, {record});
    }
}

TEST_F(Game10Test, Screenshots) {
    for (const std::string language : {"Chinese", "English"}) {
        SCOPED_TRACE(language);
        ScreenLanguage words(language);
        ASSERT_NE(Open(CatalogueRecord(GAME_INDEX, ScreenLanguage::CatalogueLanguage(language))), nullptr);
        PlayOne('R');
        PlayOne('W');
        harness.StepSeconds(0.5);
        SaveShot(harness, "game10", "exam_" + language);

        ASSERT_NE(Open(CatalogueRecord(GAME_INDEX, ScreenLanguage::CatalogueLanguage(language)), GameMode::Practise),
                  nullptr);
        harness.StepSeconds(0.5);
        // The first practice equation is 1 ▢ 1 = 2, so × is wrong and brings up the completed
        // equation with its Next button for the picture.
        TapOperator(2);
        harness.StepSeconds(0.3);
        SaveShot(harness, "game10", "practice_answer_" + language);
        EXPECT_EQ(g->GetNode()->Find("Button_Next/Text")->GetComponent<engine::Text>()->text,
                  language == "English" ? "Next" : "下一題");
    }
}

} // namespace
} // namespace gametest
