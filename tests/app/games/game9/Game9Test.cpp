// Game 9: whole exams played by tapping Left or Right, with right and wrong answers, timeouts, the
// tap guard, the unanswered first number and both ways a run ends, every record checked field by
// field; the fixed practice with its hint frames; screenshots in both languages.
#include "app/games/support/GameFixture.h"
#include "app/games/support/ExpectRecords.h"
#include "app/games/support/GameShots.h"

#include "Scripts/Game/Game_9.h"
#include "ui/Button.h"

#include <string>
#include <vector>

namespace gametest {
namespace {

using engine::JsonValue;

// The catalogue index is one less than the game's number.
constexpr int GAME_INDEX = 8;

// Fixture that predicts each record from the game's state before the answer. Tests collect the
// first number's record and then PlayOne's results in a list, and compare it with the game's saved
// records at the end, so order and number are checked as well as the fields.
class Game9Test : public GameTest {
protected:
    Game_9* Open(const GameData& data, GameMode mode = GameMode::Exam) {
        records = 0;
        g = OpenGame<Game_9>(data, mode);
        return g;
    }

    /// Steps until both answer buttons take taps; false when the run ended first.
    bool WaitForAnswers() {
        // The second look at IsRunEnded tells the two ways out apart, since either one stops the
        // stepping. Running out of the 600 steps gives false too.
        return harness.StepUntil([&] { return g->AnswersOpen() || Game::self->IsRunEnded(); }, 600) &&
               !Game::self->IsRunEnded();
    }

    // The first number has no earlier one to be compared with, so its record is built from zeros
    // and "*" instead of a side and an answer.
    static JsonValue FirstRecord(int index, const std::string& number) {
        return ClosedRecord(0, 0, "*", number, "*", index);
    }

    /// Plays one number: R the right side, W the wrong one, T nothing until the time limit.
    /// The player thinks 0.6 s first (past the tap guard). Returns the record it must leave.
    JsonValue PlayOne(char what) {
        Game* game = Game::self;
        EXPECT_TRUE(WaitForAnswers());
        harness.StepSeconds(0.6);
        // Start, number and type are read before the tap, because an answer brings the next number
        // at once and overwrites them.
        const double start = game->QuestionStartTime();
        const std::string number = g->question, type = g->type;
        // numbers[0] is the number shown, numbers[1] the one before it and numbers[2] the one
        // before that. 51 after 20 gives "R", 30 after 51 gives "L"; the next check rules out a
        // tie.
        EXPECT_EQ(type, g->numbers[0] >= g->numbers[1] ? "R" : "L");
        EXPECT_NE(g->numbers[0], g->numbers[1]);
        EXPECT_NE(g->numbers[0], g->numbers[2]);
        const std::size_t saved = game->answerJSONs.size();
        double end = 0;
        std::string reaction;
        if (what == 'T') {
            // A timeout is seen by its record being saved, so end is the frame on which the limit
            // was applied.
            harness.StepUntil([&] { return game->answerJSONs.size() > saved; }, 400);
            end = Now();
            EXPECT_NEAR(end - start, game->currentGameData.reaction, FRAME);
        } else {
            // answerIndex is 1 for Right and 0 for Left, so 1 minus it is the wrong side. With 51
            // after 20, a W taps Left and must leave the reaction "L".
            const int side = what == 'R' ? g->answerIndex : 1 - g->answerIndex;
            end = Tap(side == 1 ? "Button_Right" : "Button_Left");
            reaction = side == 1 ? "R" : "L";
        }
        EXPECT_EQ(game->answerJSONs.size(), saved + 1);
        const int ms = Ms(end - start);
        return gametest::OneAnswerRecord(type, number, reaction, records++, ms, what == 'R');
    }

    Game_9* g = nullptr;
    int records = 0;
};

// The script's W, W, T, T makes four misses that the following R clears, and only the closing W,
// T, W, W, T ends the run, so a timeout counts as a wrong answer. The 17 plays and the first
// number leave 18 records.
TEST_F(Game9Test, AnExamShowsTheFirstNumberUnansweredThenEndsAfterFiveWrongInARow) {
    ASSERT_NE(Open(CatalogueRecord(GAME_INDEX)), nullptr);
    Game* game = Game::self;
    // The first number is recorded at once and the buttons stay hidden until it has been seen.
    ASSERT_EQ(game->GetAnswerSize(), 1);
    std::vector<JsonValue> expected = {FirstRecord(records++, g->question)};
    EXPECT_FALSE(g->GetNode()->Find("Button_Left")->ActiveSelf());
    EXPECT_FALSE(g->AnswersOpen());
    const double shown = Now();
    ASSERT_TRUE(WaitForAnswers());
    EXPECT_NEAR(Now() - shown, 0.3 + Game_9::FIRST_NUMBER_PAUSE, 2 * FRAME);
    // Once the second number is shown, the first has moved to numbers[1] and is what the answer is
    // judged against.
    EXPECT_EQ(g->numbers[1], std::stoi(expected[0]["question"].get<std::string>()));

    PlayScript("RWRTRRWWTTRRWTWWT", [&](char what) {
        // Checked before each play, so a run that ended after fewer than five misses fails here.
        ASSERT_FALSE(game->IsRunEnded());
        expected.push_back(PlayOne(what));
    });
    EXPECT_TRUE(game->IsRunEnded());
    ExpectRecords(Game::self->answerJSONs, expected);
}

TEST_F(Game9Test, TheClockEndsARunWithoutSavingTheOpenNumber) {
    GameData data = CatalogueRecord(GAME_INDEX);
    data.second = 8;
    ASSERT_NE(Open(data), nullptr);
    Game* game = Game::self;
    std::vector<JsonValue> expected = {FirstRecord(records++, g->question)};
    while (WaitForAnswers() && Now() < 6.5) expected.push_back(PlayOne('R'));
    // The loop above stops answering from 6.5 s on, leaving a number open when the eight-second
    // clock ends. If that number were saved, the comparison below would find one record too many.
    harness.StepUntil([&] { return game->IsRunEnded(); }, 400);
    EXPECT_TRUE(game->IsRunEnded());
    EXPECT_GE(expected.size(), 5u);
    ExpectRecords(Game::self->answerJSONs, expected);
}

// The guard counts from the last accepted answer, not from the last tap: the final tap comes only
// about 0.1 s after an ignored one and is still taken.
TEST_F(Game9Test, TapsWithinHalfASecondOfAnAnswerAreIgnoredOnEitherButton) {
    ASSERT_NE(Open(CatalogueRecord(GAME_INDEX)), nullptr);
    Game* game = Game::self;
    ASSERT_TRUE(WaitForAnswers());
    Tap(g->answerIndex == 1 ? "Button_Right" : "Button_Left");
    ASSERT_EQ(game->GetAnswerSize(), 2);
    // Already the next number, since the accepted answer has replaced the old one.
    const std::string number = g->question;
    for (const char* button : {"Button_Left", "Button_Right"}) {
        SCOPED_TRACE(button);
        harness.StepSeconds(0.2);
        Tap(button); // about 0.25 s and 0.48 s after the answer
        EXPECT_EQ(game->GetAnswerSize(), 2);
        EXPECT_EQ(g->question, number);
        EXPECT_EQ(g->reaction, "");
    }
    harness.StepSeconds(0.1);
    // Deliberately the wrong side, so the saved failure proves that this tap was the one judged.
    Tap(g->answerIndex == 1 ? "Button_Left" : "Button_Right");
    ASSERT_EQ(game->GetAnswerSize(), 3);
    EXPECT_EQ(game->answerJSONs[2]["success"], false);
}

TEST_F(Game9Test, NumbersNeverRepeatTheLastTwoAndAreJudgedAgainstThePrevious) {
    ASSERT_NE(Open(CatalogueRecord(GAME_INDEX)), nullptr);
    ASSERT_TRUE(WaitForAnswers());
    // One counter for each number from 0 to 99. With 5000 even draws each would come up about 50
    // times, so a counter left at 0 points to a number that can't be drawn.
    std::vector<int> seen(100, 0);
    for (int i = 0; i < 5000; ++i) {
        const int previous = g->numbers[0], before = g->numbers[1];
        // Called directly, which skips the taps, pauses and limits and makes thousands of draws
        // cheap.
        g->CreateQuestion();
        const int n = g->numbers[0];
        // The range checks are fatal because n is used as an index into seen below.
        ASSERT_GE(n, 0);
        ASSERT_LT(n, 100);
        ASSERT_NE(n, previous);
        ASSERT_NE(n, before);
        EXPECT_EQ(g->numbers[1], previous);
        EXPECT_EQ(g->numbers[2], before);
        EXPECT_EQ(g->answerIndex, n > previous ? 1 : 0);
        EXPECT_EQ(g->type, n > previous ? "R" : "L");
        EXPECT_EQ(g->question, std::to_string(n));
        ++seen[std::size_t(n)];
    }
    for (int n = 0; n < 100; ++n) EXPECT_GT(seen[std::size_t(n)], 0) << n;
}

TEST_F(Game9Test, PractiseAsksTheFixedNumbersWithHintsAndThenTheExamStartsAfresh) {
    ASSERT_NE(Open(CatalogueRecord(GAME_INDEX), GameMode::Practise), nullptr);
    Game* game = Game::self;
    EXPECT_TRUE(Shown("Image_Practise"));
    EXPECT_EQ(g->question, "20");
    // Each number is judged against the one before, starting from 20: 51 is larger, 30 and 18
    // smaller, 49 and 73 larger. The script covers a miss on either side, one of them by timeout.
    const struct {
        const char* number;
        const char* right; // the right side's hint frame
        char what;
    } steps[] = {{"51", "Image_Right_Back", 'W'},
                 {"30", "Image_Left_Back", 'R'},
                 {"18", "Image_Left_Back", 'T'},
                 {"49", "Image_Right_Back", 'R'},
                 {"73", "Image_Right_Back", 'W'}};
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        const auto& s = steps[i];
        SCOPED_TRACE(s.number);
        ASSERT_TRUE(WaitForAnswers());
        EXPECT_EQ(g->question, s.number);
        const std::size_t saved = game->answerJSONs.size();
        if (s.what == 'T') {
            // A practice timeout saves nothing, so the buttons closing is the sign to wait for.
            harness.StepUntil([&] { return !g->AnswersOpen(); }, 400);
        } else {
            harness.StepSeconds(0.6);
            const bool right = g->answerIndex == 1;
            // The two tests agree when R meets a right-hand answer or W a left-hand one, and both
            // cases need the Right button.
            Tap((s.what == 'R') == right ? "Button_Right" : "Button_Left");
        }
        if (s.what == 'R') {
            EXPECT_EQ(game->answerJSONs.size(), saved + 1);
        } else {
            // Not saved; the right side lights up for two seconds with the buttons shut.
            EXPECT_EQ(game->answerJSONs.size(), saved);
            EXPECT_TRUE(g->GetNode()->Find(s.right)->ActiveSelf());
            EXPECT_FALSE(g->AnswersOpen());
            EXPECT_EQ(g->question, s.number);
            // Looks 0.1 s before and 0.1 s after the hint's end, which pins its length from both
            // sides.
            harness.StepSeconds(Game_9::HINT_SECONDS - 0.1);
            EXPECT_TRUE(g->GetNode()->Find(s.right)->ActiveSelf());
            harness.StepSeconds(0.2);
            EXPECT_FALSE(g->GetNode()->Find(s.right)->ActiveSelf());
        }
        // The game stays on screen until the fifth number is done and then gives way to the
        // prompt.
        EXPECT_EQ(g->GetNode()->ActiveSelf(), i + 1 < std::size(steps));
    }
    ASSERT_TRUE(Shown("Panel_Practise/Card/Button_Start"));
    EXPECT_EQ(g->numbers[0], -1);

    StartExamFromPrompt(g->GetNode());
    EXPECT_EQ(Game::mode, GameMode::Exam);
    records = 0;
    // Only the exam's own first number is there: the right answers saved during practice are gone.
    ASSERT_EQ(game->GetAnswerSize(), 1);
    std::vector<JsonValue> expected = {FirstRecord(records++, g->question)};
    expected.push_back(PlayOne('R'));
    ExpectRecords(Game::self->answerJSONs, expected);
}

TEST_F(Game9Test, Screenshots) {
    for (const std::string language : {"Chinese", "English"}) {
        SCOPED_TRACE(language);
        ScreenLanguage words(language);
        ASSERT_NE(Open(CatalogueRecord(GAME_INDEX, ScreenLanguage::CatalogueLanguage(language))), nullptr);
        for (int i = 0; i < 3; ++i) PlayOne('R');
        ASSERT_TRUE(WaitForAnswers());
        SaveShot(harness, "game9", "exam_" + language);
        EXPECT_EQ(g->GetNode()->Find("Button_Left/Text")->GetComponent<engine::Text>()->text,
                  language == "English" ? "Smaller" : "比較小");

        ASSERT_NE(Open(CatalogueRecord(GAME_INDEX, ScreenLanguage::CatalogueLanguage(language)), GameMode::Practise),
                  nullptr);
        ASSERT_TRUE(WaitForAnswers());
        harness.StepSeconds(0.6);
        // A wrong answer in practice lights the hint, and the short step after it keeps the
        // picture inside the hint's two seconds.
        Tap(g->answerIndex == 1 ? "Button_Left" : "Button_Right");
        harness.StepSeconds(0.3);
        SaveShot(harness, "game9", "practice_hint_" + language);
    }
}

} // namespace
} // namespace gametest
