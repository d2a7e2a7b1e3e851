// A run on the "Game" screen: opening, the exam clock and time bar, pausing, practice into the
// exam through the countdown, question timeouts, and the end of a run entered only once.
#include "app/games/support/GameFixture.h"

#include "app/games/support/PractiseProbe.h"
#include "ui/Text.h"
#include "Language/LanguageService.h"
#include "Scripts/Game/Game_1.h"
#include "Scripts/HomePanel.h"
#include "Scripts/Utils/ActionManager.h"
#include "testing/InputDriver.h"
#include "ui/Graphic.h"

#include <string>
#include <vector>

namespace gametest {
namespace {

class GameRunTest : public GameTest {
protected:
    engine::Node* MessageNode(const char* path) {
        engine::Scene* scene = harness.Scenes().GetScene("Message");
        engine::Node* node = scene && scene->Root() ? scene->Root()->FindOrNull(path) : nullptr;
        // A node that exists but is hidden counts as absent, so waiting for a non-null result
        // means waiting until the message is really showing.
        return node && node->ActiveInHierarchy() ? node : nullptr;
    }
    PractiseProbe* OpenProbe(GameData data) {
        // The record is taken by value, so replacing its index to open the probe does not touch
        // the caller's copy.
        data.index = PROBE_INDEX;
        Game* game = OpenRun(data);
        // Gives null both when the run did not open and when some other mini-game was loaded.
        return game ? dynamic_cast<PractiseProbe*>(game->currentGame) : nullptr;
    }
    float BarWidth() { return Element("Image_TimeBar")->Rect().sizeDelta.x; }
};

TEST_F(GameRunTest, OpeningReadsTheRecordShowsTheTitleAndLoadsTheMiniGame) {
    GameData data = Record(0, 60);
    data.caption = "Arrows (swipe)";
    Game* game = OpenRun(data);
    ASSERT_NE(game, nullptr);
    EXPECT_NE(dynamic_cast<Game_1*>(game->currentGame), nullptr);
    EXPECT_TRUE(harness.Scenes().IsLoaded("Game_1"));
    EXPECT_EQ(TextOf("TopBar/Text_Title"), "Arrows \n(swipe)");
    EXPECT_EQ(game->gameTotalTime, 60);
    // The unit is the width of one second. With 60 seconds, each second takes a sixtieth of the
    // full bar.
    EXPECT_FLOAT_EQ(game->timeBarUnit, game->timeBarDefaultSize.x / 60);
    EXPECT_FLOAT_EQ(game->gameoverTime, 1);
    EXPECT_TRUE(Shown("Text_Time") && Shown("Image_TimeBar") && Shown("Image_TimeBG"));
    EXPECT_FALSE(Shown("Panel_Practise") || Shown("Image_Practise") || Shown("Panel_Gameover") ||
                 Shown("Panel_Result"));
}

TEST_F(GameRunTest, AnUntimedGameHidesTheClockAndRunsNone) {
    Game* game = OpenRun(Record(0, 0));
    ASSERT_NE(game, nullptr);
    EXPECT_FALSE(Shown("Text_Time") || Shown("Image_TimeBar") || Shown("Image_TimeBG"));
    // Zero seconds means no time limit: the start time stays 0, so no clock can run out and end
    // the run in the steps below.
    EXPECT_EQ(game->startTime, 0);
    EXPECT_EQ(game->timeBarUnit, 0);
    harness.StepSeconds(3);
    EXPECT_FALSE(game->IsRunEnded());
}

TEST_F(GameRunTest, TheTimeBarEmptiesInTheExamsSeconds) {
    Game* game = OpenRun(Record(0, 20));
    ASSERT_NE(game, nullptr);
    const float full = game->timeBarDefaultSize.x;
    const double start = game->startTime;
    // Stepping until the clock itself passes the mark avoids depending on when the run was opened
    // or how many frames that took.
    harness.StepUntil([&] { return Now() >= start + 10; }, 2000);
    // The bar loses full / 20 per second, so the tolerance equals what it loses in 2/64 of a
    // second.
    EXPECT_NEAR(BarWidth(), full / 2, full / 20 / 64 * 2);
    harness.StepUntil([&] { return Now() >= start + 19.9; }, 2000);
    EXPECT_GT(BarWidth(), 0);
    // This passes the end at about 20.1 seconds. The width must stop at exactly 0 and not go
    // negative.
    harness.StepSeconds(0.2);
    EXPECT_EQ(BarWidth(), 0);
}

TEST_F(GameRunTest, PausingTakesTheWholeSecondsAwayButNeverBelowZero) {
    Game* game = OpenRun(Record(0, 30));
    ASSERT_NE(game, nullptr);
    harness.StepSeconds(4.1);
    const int before = game->gameTime;
    // The fraction is dropped: a pause of 7.8 seconds costs 7. With 26 seconds left, for example,
    // 19 would remain, and the text and the bar must both follow at once.
    harness.Pause(7.8);
    EXPECT_EQ(game->gameTime, before - 7);
    EXPECT_EQ(TextOf("Text_Time"), Game::FormatClock(before - 7));
    EXPECT_FLOAT_EQ(BarWidth(), game->timeBarUnit * float(before - 7));

    // A pause longer than the time left is cut off at 0. The ordinary clock then still has to end
    // the run, which the extra 1.1 seconds give it time to do.
    harness.Pause(500);
    EXPECT_EQ(game->gameTime, 0);
    harness.StepSeconds(1.1);
    EXPECT_TRUE(game->IsRunEnded());
}

TEST_F(GameRunTest, ProgressDisplayDividesAndShowsAnEmptyBarWithoutAMaximum) {
    Game* game = OpenRun(Record(0, 0));
    ASSERT_NE(game, nullptr);
    const float full = game->timeBarDefaultSize.x;
    // A maximum of 0 or below would divide by zero or give a negative width, so the bar is empty
    // for 5/0 and 2/-3. The text still shows both numbers as given.
    const struct {
        int value, max;
        float fraction;
    } cases[] = {{3, 10, 0.3f}, {10, 10, 1.f}, {0, 4, 0.f}, {5, 0, 0.f}, {2, -3, 0.f}};
    // This run is untimed, so its clock starts hidden. The second argument forces the display to
    // appear all the same.
    game->ShowProcess(true, true);
    EXPECT_TRUE(Shown("Text_Time") && Shown("Image_TimeBar"));
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + "/" + std::to_string(c.max));
        game->SetProcess(c.value, c.max);
        EXPECT_EQ(TextOf("Text_Time"), std::to_string(c.value) + "/" + std::to_string(c.max));
        EXPECT_FLOAT_EQ(BarWidth(), c.fraction * full);
    }
    game->ShowProcess(true, false); // an untimed run shows no clock unless focused; nothing changes
    EXPECT_TRUE(Shown("Text_Time"));
    game->ShowProcess(false, false);
    EXPECT_FALSE(Shown("Text_Time"));
}

TEST_F(GameRunTest, PractiseEndsInThePromptAndTheStartButtonCountsDownIntoTheExam) {
    Game::mode = GameMode::Practise;
    PractiseProbe* probe = OpenProbe(Record(0, 30));
    ASSERT_NE(probe, nullptr);
    Game* game = Game::self;
    EXPECT_TRUE(Shown("Image_Practise"));
    EXPECT_FALSE(Shown("Text_Time"));
    EXPECT_EQ(game->startTime, 0);

    probe->Answer(false); // a wrong practice answer is not saved
    probe->Answer(true);
    probe->Answer(true);
    // Three answers were given but the wrong one left no record. The second right answer completes
    // the practice and brings up the prompt.
    EXPECT_EQ(game->GetAnswerSize(), 2);
    EXPECT_FALSE(Shown("Image_Practise"));
    EXPECT_TRUE(Shown("Panel_Practise"));
    EXPECT_EQ(TextOf("Panel_Practise/Card/Text_Title"), "練習結束\n來試看看吧!");
    EXPECT_FALSE(Shown("Panel_Practise/Card/Text_Ready"));
    ASSERT_TRUE(Shown("Panel_Practise/Card/Button_Start"));

    harness.StepSeconds(0.5); // the screen's opening transition has uncovered it
    engine::InputDriver(harness).Tap(engine::InputDriver::CenterOf(Element("Panel_Practise/Card/Button_Start")));
    // The mode changes with the tap, before the countdown. The mini-game is started in exam mode
    // after the countdown has finished.
    EXPECT_EQ(Game::mode, GameMode::Exam);
    EXPECT_EQ(TextOf("Panel_Practise/Card/Text_Title"), "正式開始");
    EXPECT_FALSE(Shown("Panel_Practise/Card/Button_Start"));
    std::vector<std::string> readyTexts;
    const double start = Now();
    // The five-second limit keeps the loop from running forever if the panel does not close; the
    // duration check below would then fail.
    while (Shown("Panel_Practise") && Now() < start + 5) {
        const std::string t = TextOf("Panel_Practise/Card/Text_Ready");
        // A text is stored when it differs from the last one, so the many frames showing the same
        // digit shrink to one entry.
        if (readyTexts.empty() || readyTexts.back() != t) readyTexts.push_back(t);
        harness.StepFrame();
    }
    EXPECT_EQ(readyTexts, (std::vector<std::string>{"3", "2", "1"}));
    EXPECT_NEAR(Now() - start, 3, 2 * FRAME);
    // Two starts in all: one when the practice opened and one after the countdown. A second start
    // of the exam would show here.
    EXPECT_EQ(probe->startModes, (std::vector<GameMode>{GameMode::Practise, GameMode::Exam}));
    EXPECT_EQ(game->GetAnswerSize(), 0); // the exam starts from a fresh history
    EXPECT_EQ(TextOf("Text_Time"), "00:30");
    EXPECT_TRUE(Shown("Text_Time"));
    EXPECT_FLOAT_EQ(BarWidth(), game->timeBarDefaultSize.x); // the exam's bar starts full
}

TEST_F(GameRunTest, WithoutThePracticeMenuTheExamStartsAtOnce) {
    Game::mode = GameMode::Practise;
    // Set before the run opens. With the menu off, the end of the practice skips the prompt and
    // its button and goes straight to the countdown.
    SystemManager::Instance()->SetValue("practise_menu", "0");
    PractiseProbe* probe = OpenProbe(Record(0, 30));
    ASSERT_NE(probe, nullptr);
    probe->Answer(true);
    probe->Answer(true);
    EXPECT_EQ(TextOf("Panel_Practise/Card/Text_Title"), "正式開始");
    EXPECT_EQ(TextOf("Panel_Practise/Card/Text_Ready"), "3");
    // Just past the three-second countdown, with no tap on a start button.
    harness.StepSeconds(3.1);
    EXPECT_EQ(probe->startModes.back(), GameMode::Exam);
}

TEST_F(GameRunTest, AQuestionTimesOutOnceUnlessAnswered) {
    GameData data = Record(0, 60);
    // The limit for one question in seconds; the waits below are chosen around these 2 seconds.
    data.reaction = 2;
    PractiseProbe* probe = OpenProbe(data);
    ASSERT_NE(probe, nullptr);
    harness.StepSeconds(2.5);
    EXPECT_EQ(probe->timeouts, 1);
    // Longer than a whole further limit. The count stays at 1 because a timeout is not armed again
    // until another question starts.
    harness.StepSeconds(3);
    EXPECT_EQ(probe->timeouts, 1);

    probe->CreateQuestion();
    harness.StepSeconds(1);
    probe->Answer(true); // answered: the next question's timeout starts afresh
    // The first question's limit would have passed 0.5 seconds ago, but the next question is 1.5
    // seconds old. A timer left over from the answered question would raise the count here.
    harness.StepSeconds(1.5);
    EXPECT_EQ(probe->timeouts, 1);
    // The next question is now 2.5 seconds old, so its own timeout has fired.
    harness.StepSeconds(1);
    EXPECT_EQ(probe->timeouts, 2);
}

TEST_F(GameRunTest, GameOverIsEnteredOnceAndCallsNoMoreIntoTheMiniGame) {
    GameData data = Record(0, 10);
    data.reaction = 1;
    // Two wrong answers are enough to end the run, long before the 10 seconds are over.
    data.threshold = 2;
    PractiseProbe* probe = OpenProbe(data);
    ASSERT_NE(probe, nullptr);
    Game* game = Game::self;
    probe->Answer(false);
    probe->Answer(false); // the threshold ends the run early
    ASSERT_TRUE(game->IsRunEnded());
    EXPECT_FALSE(probe->Enabled());
    EXPECT_TRUE(Shown("Panel_Gameover"));
    EXPECT_FALSE(Shown("Panel_Gameover/Image_Timeup")); // the time did not run out
    EXPECT_EQ(game->GetAnswerSize(), 2);

    // Mini-games may have steps still pending when a run ends, so late calls must be harmless: no
    // new record, no changed statistics and no second ending.
    game->StartQuestion(); // a delayed step of the mini-game
    game->Right(false);
    game->GameOver();
    game->GameOver();
    EXPECT_EQ(game->GetAnswerSize(), 2); // the second game over saved nothing
    // Longer than the whole 10-second exam and the one-second question limit, so any timer still
    // running would have fired by now.
    harness.StepSeconds(12);
    EXPECT_EQ(probe->timeouts, 0);  // no question timeout after the end
    EXPECT_EQ(probe->gameOvers, 0); // the stopped clock never reached its last tick
    game->StartExam();
    harness.StepSeconds(4);
    // The single entry is the start when the run opened. Four seconds would have been enough for a
    // countdown to finish and add another.
    EXPECT_EQ(probe->startModes.size(), 1u); // no countdown into a new exam either
    EXPECT_TRUE(Shown("Panel_Result"));
    EXPECT_TRUE(Shown("Panel_Result/Panel_Result_1"));
    // Still 0: the Right call made after the end did not reach the result page.
    EXPECT_EQ(TextOf("Panel_Result/Panel_Result_1/Image_Right/Text_Right"), "0");
    EXPECT_EQ(TextOf("Panel_Result/Panel_Result_1/Image_Wrong/Text_Wrong"), "2");
}

TEST_F(GameRunTest, LeavingARunningExamAsksFirstAndThenEndsTheRunForTheTrainingTab) {
    Game::mode = GameMode::Practise;
    ASSERT_NE(OpenProbe(Record(0, 30)), nullptr);
    Game::self->StartExam();
    // One second into the three-second countdown, so the run is left while a start of the
    // mini-game is still pending.
    harness.StepSeconds(1);
    // A static counter, so it can be read after leaving even if the probe is gone. Setting it to 0
    // here drops the start from opening the practice.
    PractiseProbe::startGameCalls = 0;
    // Starting from another tab makes the 1 expected at the end a result of leaving the run.
    HomePanel::panelIndex = 0;
    const std::string question = LanguageService::Instance().GetFromFile("UIGame", "UIGame.LeaveExam", "?");

    ActionManager::Instance()->Back(); // the back key runs the exit button's action
    ASSERT_TRUE(harness.StepUntil([&] { return MessageNode("Panel_Message/Button_Cancel") != nullptr; }, 60));
    EXPECT_EQ(MessageNode("Panel_Message/Text_Content")->GetComponent<engine::Text>()->text, question);
    harness.StepSeconds(0.5);
    engine::InputDriver(harness).Tap(engine::InputDriver::CenterOf(MessageNode("Panel_Message/Button_Cancel")));
    harness.StepSeconds(0.5);
    EXPECT_FALSE(Game::self->IsRunEnded()) << "staying keeps the run";

    ActionManager::Instance()->Back();
    ASSERT_TRUE(harness.StepUntil([&] { return MessageNode("Panel_Message/Button_Ok") != nullptr; }, 60));
    harness.StepSeconds(0.5);
    engine::InputDriver(harness).Tap(engine::InputDriver::CenterOf(MessageNode("Panel_Message/Button_Ok")));
    harness.StepFrames(3);
    EXPECT_TRUE(Game::self->IsRunEnded());
    EXPECT_TRUE(UserInfo::Instance()->Room().GameIndexs().empty());
    EXPECT_EQ(HomePanel::panelIndex, 1); // home opens on the training tab
    harness.StepSeconds(4);              // the screen may change meanwhile: only the counter is read
    // The countdown would have finished within these four seconds, so 0 shows that leaving
    // cancelled it.
    EXPECT_EQ(PractiseProbe::startGameCalls, 0);
}

TEST_F(GameRunTest, LeavingFromThePracticeOrTheDailyChallengeNeedsNoQuestionAndKeepsTheHomeTab) {
    // No StartExam follows here, so the run is still in its practice and there is no exam to ask
    // about.
    Game::mode = GameMode::Practise;
    ASSERT_NE(OpenProbe(Record(0, 30)), nullptr);
    // Without the challenge, leaving would switch home to the training tab as in the test above.
    // The flag keeps the tab at 0.
    UserInfo::Instance()->Room().SetIsChallenge(true);
    HomePanel::panelIndex = 0;
    harness.StepSeconds(0.5); // the screen's opening transition has uncovered the button
    engine::InputDriver(harness).Tap(engine::InputDriver::CenterOf(Element("TopBar/Button_Exit")));
    // Checked straight after the tap, with no message to confirm and no further frames stepped by
    // the test.
    EXPECT_TRUE(Game::self->IsRunEnded()) << "a practice is left at once";
    EXPECT_EQ(HomePanel::panelIndex, 0);
}

} // namespace
} // namespace gametest
