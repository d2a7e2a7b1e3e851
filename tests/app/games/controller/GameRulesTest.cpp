// The rules that decide every user's score: first-response statistics, the level-up and threshold
// rules in their window and streak forms, history records, average times and the progress display.
#include "app/games/support/GameFixture.h"

#include <memory>
#include <string>
#include <vector>

namespace gametest {
namespace {

/// A mini-game whose codes the test sets directly.
class CodeGame : public GameBase {
    ENGINE_COMPONENT(CodeGame)
};

class GameRulesTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        // The controller has to exist before the mini-game is added, because the mini-game
        // registers itself with the open controller at that moment.
        gameNode = std::make_unique<engine::Node>("Game");
        game = gameNode->AddComponent<Game>();
        miniNode = std::make_unique<engine::Node>("Mini");
        mini = miniNode->AddComponent<CodeGame>();
    }
    void TearDown() override {
        // The reverse of the set-up order: the mini-game signs off from the controller, so it goes
        // while the controller is still alive.
        miniNode.reset();
        gameNode.reset();
        GameTest::TearDown();
    }

    /// One question per letter: 'R' right first response, 'W' wrong first response; each saved.
    void Answer(const std::string& firstResponses) {
        // Next follows each response, so each letter becomes one finished question in the history
        // and one entry in the answer list that the rules read.
        for (char c : firstResponses) {
            game->StartQuestion();
            if (c == 'R') game->Right(false);
            else game->Wrong(false);
            game->Next(false, false);
        }
    }

    std::unique_ptr<engine::Node> gameNode, miniNode;
    // Both pointers are owned by the nodes above and dangle once those are reset.
    Game* game = nullptr;
    CodeGame* mini = nullptr;
};

TEST_F(GameRulesTest, AMiniGameRegistersWithTheOpenControllerAndLeavesWhenDestroyed) {
    EXPECT_EQ(Game::self, game);
    EXPECT_EQ(game->currentGame, mini);
    miniNode.reset();
    EXPECT_EQ(game->currentGame, nullptr);
    gameNode.reset();
    EXPECT_EQ(Game::self, nullptr);
    CodeGame orphan; // no controller: registering does nothing
}

TEST_F(GameRulesTest, OnlyTheFirstResponseOfAQuestionCountsForTheStatistics) {
    game->StartQuestion();
    game->Wrong(false);
    game->Wrong(false);
    // The third response is right, but Right returns false because the question was already
    // decided by the first wrong one. It still raises the question's response count to 3.
    EXPECT_TRUE(game->Right(false) == false);
    game->Next(false, false);
    game->StartQuestion();
    EXPECT_TRUE(game->Right(false));
    game->Next(false, false);

    EXPECT_EQ(game->wrongCount, 1);
    EXPECT_EQ(game->rightCount, 1);
    EXPECT_EQ(game->rightCombo, 1);
    EXPECT_EQ(game->wrongCombo, 0);
    // The answer list keeps first responses while "success" in the record keeps the last one. The
    // first question is therefore false here and true in its record below.
    EXPECT_EQ(game->answerList, (std::vector<bool>{false, true}));
    ASSERT_EQ(game->answerJSONs.size(), 2u);
    EXPECT_EQ(game->answerJSONs[0]["success"], true);
    EXPECT_EQ(game->answerJSONs[0]["count"], 3);
    EXPECT_EQ(game->answerJSONs[1]["count"], 1);
}

TEST_F(GameRulesTest, NextWritesTheGamesFieldsThenTheControllersInOrder) {
    mini->level = 2;
    mini->levelValue = 5;
    mini->type = "S";
    mini->question = "L";
    mini->reaction = "RL";

    // Without a response and without the force flag, Next adds no record, so a mini-game may call
    // it before anything was answered.
    game->Next(false, true); // no response yet: nothing saved
    EXPECT_EQ(game->GetAnswerSize(), 0);

    game->StartQuestion();
    game->Wrong(false);
    game->Next(false, true); // last response wrong: "count" 0
    game->StartQuestion();
    game->Next(true, false); // forced: "count" -1 even without a response

    ASSERT_EQ(game->GetAnswerSize(), 2);
    const engine::JsonValue& wrong = game->answerJSONs[0];
    std::vector<std::string> keys;
    // The order of the keys is part of the expected result. The mini-game's own fields come first
    // and the controller's follow, so a field added elsewhere changes the saved text.
    for (auto it = wrong.begin(); it != wrong.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"level", "level_value", "type", "question", "reaction", "index",
                                              "reaction_ms", "average_ms", "count", "success"}));
    EXPECT_EQ(wrong.dump(), R"({"level":2,"level_value":5,"type":"S","question":"L","reaction":"RL","index":0,)"
                            R"("reaction_ms":0,"average_ms":0,"count":0,"success":false})");
    EXPECT_EQ(game->answerJSONs[1]["index"], 1);
    EXPECT_EQ(game->answerJSONs[1]["count"], -1);
    EXPECT_EQ(game->answerJSONs[1]["success"], false);
    // The count belongs to one question. Next clears it, so the following record does not inherit
    // earlier responses.
    EXPECT_EQ(game->GetReactionCount(), 0);
}

TEST_F(GameRulesTest, ABaseRecordOfAnUnansweredQuestionHasAnEmptyReaction) {
    GameBase& base = *mini;
    base.CreateQuestion();
    // The force flag saves the question although nobody responded. The reaction is then an empty
    // text and "count" is -1, which sets it apart from the 0 of a wrong last response.
    game->Next(true, true);
    EXPECT_EQ(game->answerJSONs[0]["reaction"], "");
    EXPECT_EQ(game->answerJSONs[0]["count"], -1);
}

TEST_F(GameRulesTest, AverageTimeDividesByTheGroupsOwnCount) {
    // The 600 ms are divided by a count that depends on the game index. Index 4 counts characters
    // ("1234" gives 600 / 4 = 150), index 14 counts items between commas ("12,7" gives 600 / 2 =
    // 300), and index 24 counts responses, so six characters with one response stay at 600. Where
    // the reaction is the divisor and is empty, as for index 6, the average is 0 instead of a
    // division by zero.
    const struct {
        int gameIndex;
        std::string reaction;
        int responses;
        int averageMs;
    } cases[] = {
        {4, "1234", 1, 150},  {5, "12", 1, 300},    {6, "", 1, 0},          {19, "ab", 2, 300},
        {7, "3,1,2", 1, 200}, {14, "12,7", 1, 300}, {15, "", 1, 0},         {20, "a", 3, 600},
        {0, "UUD", 3, 200},   {2, "x", 2, 300},     {24, "123456", 1, 600}, {11, "", 4, 150},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("game index " + std::to_string(c.gameIndex) + " reaction '" + c.reaction + "'");
        game->currentGameIndex = c.gameIndex;
        // Clears the previous case's record, so that entry 0 below belongs to this case.
        game->ClearAnswer();
        mini->reaction = c.reaction;
        game->StartQuestion();
        harness.StepFrame(); // the question is presented in this frame
        // Setting the response time relative to the question's start gives exactly 600 ms,
        // whatever the length of a frame.
        game->SetResponseTime(game->QuestionStartTime() + 0.6);
        for (int i = 0; i < c.responses; ++i) game->Right(false);
        game->Next(false, true);
        EXPECT_EQ(game->answerJSONs[0]["reaction_ms"], 600);
        EXPECT_EQ(game->answerJSONs[0]["average_ms"], c.averageMs);
    }
}

TEST_F(GameRulesTest, LevelUpRuleInItsWindowAndStreakForms) {
    // A levelRule above 0 is the window's size and level the number of right answers needed in it.
    // With levelRule 0, level is the streak length, and each multiple of it counts. In
    // "RRRWWWRRRRRW" the last ten are "RWWWRRRRRW": 6 right, one short of 7, although 8 were right
    // in all.
    const struct {
        const char* name;
        int levelRule, level;
        std::string answers;
        bool expected;
    } cases[] = {
        {"window not full after 9 answers", 10, 7, "RRRRRRRRR", false},
        {"7 right of the last 10", 10, 7, "RRWRRWRRWR", true},
        {"6 right of the last 10", 10, 7, "RRWRRWRWWR", false},
        {"8 right in all, 6 in the last 10", 10, 7, "RRRWWWRRRRRW", false},
        {"the window slides onto 7 right", 10, 7, "WWWWRRRRRRR", true},
        {"streak of 3", 0, 3, "WRRR", true},
        {"streak of 2", 0, 3, "RWRR", false},
        {"streak of 6 is a multiple of 3", 0, 3, "RRRRRR", true},
        {"streak of 4 is none", 0, 3, "RRRR", false},
        {"no level-up without a right answer", 0, 3, "WWW", false},
        {"level 0 disables", 0, 0, "RRR", false},
        {"negative level disables", 10, -1, "RRRRRRRRRR", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        game->currentGameData.levelRule = c.levelRule;
        game->currentGameData.level = c.level;
        // Reset comes after the rule is set and must leave it alone. It clears the answers of the
        // previous case, which would otherwise fill the window.
        game->Reset();
        Answer(c.answers);
        EXPECT_EQ(game->IsNextLevel(), c.expected);
    }
    game->ResetAnswerList();
    EXPECT_TRUE(game->answerList.empty());
}

TEST_F(GameRulesTest, ThresholdRuleInItsWindowAndStreakForms) {
    // In the window form the argument picks what is counted. With false, the rule trips once the
    // wrong answers reach the threshold: "RRWRWW" ends in "RWRWW", 3 wrong of 5. With true, it
    // trips while the right answers do not exceed the threshold: 2 right of 5 trips at threshold
    // 2, 3 right does not.
    const struct {
        const char* name;
        int thresholdRule, threshold;
        std::string answers;
        bool answer, expected;
    } cases[] = {
        {"third wrong in a row", 0, 3, "RWWW", false, true},
        {"two wrong in a row", 0, 3, "WRWW", false, false},
        {"streak form ignores the answer asked", 0, 3, "WWW", true, true},
        {"window of 5 not full", 5, 3, "WWWW", false, false},
        {"3 wrong of the last 5", 5, 3, "RRWRWW", false, true},
        {"2 wrong of the last 5", 5, 3, "WRRWRW", false, false},
        {"too few right: 2 of 5", 5, 2, "WRWRW", true, true},
        {"enough right: 3 of 5", 5, 2, "RRWRW", true, false},
        {"threshold 0 disables", 0, 0, "WWWW", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        game->currentGameData.thresholdRule = c.thresholdRule;
        game->currentGameData.threshold = c.threshold;
        game->Reset();
        Answer(c.answers);
        EXPECT_EQ(game->IsThreshold(c.answer), c.expected);
    }
}

TEST_F(GameRulesTest, ResetClearsTheRunsStatisticsAndHistory) {
    Answer("RWR");
    // A question is left open with one response, so Reset has to clear the current question's
    // count as well as the saved history.
    game->StartQuestion();
    game->Right(false);
    game->SetSuccess(true);
    game->Reset();
    EXPECT_EQ(game->rightCount + game->wrongCount + game->rightCombo + game->wrongCombo, 0);
    EXPECT_EQ(game->GetReactionCount(), 0);
    EXPECT_FALSE(game->isSuccess);
    EXPECT_TRUE(game->answerList.empty());
    EXPECT_EQ(game->GetAnswerSize(), 0);
    game->Right(false);
    // The call returns the count after clearing it, so the result is 0 and not the one response
    // just given.
    EXPECT_EQ(game->ResetReactionCount(), 0);
    EXPECT_EQ(game->GetReactionCount(), 0);
}

TEST(GameText, ClockTitleAndFormats) {
    EXPECT_EQ(Game::FormatClock(120), "02:00");
    EXPECT_EQ(Game::FormatClock(5), "00:05");
    EXPECT_EQ(Game::FormatClock(0), "00:00");
    EXPECT_EQ(Game::FormatClock(3599), "59:59");
    EXPECT_EQ(Game::TitleText("Arrow Swipe"), "Arrow Swipe");
    // The line break goes before the first bracket and later brackets stay on the same line. A
    // space before the bracket is kept, as the title after it shows by having none.
    EXPECT_EQ(Game::TitleText("Flanker (5 pictures) (B)"), "Flanker \n(5 pictures) (B)");
    EXPECT_EQ(Game::TitleText("數字(倒序)"), "數字\n(倒序)");
}

} // namespace
} // namespace gametest
