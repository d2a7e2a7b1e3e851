// Game 23: the catalogue's two blocks played whole with right and wrong taps and timeouts,
// through the block change to the end after the last block, every record checked field by field;
// one trial's phases; the plan's blocks, skipped blocks and orders; an exam without blocks; the
// practice; the clock's end; screenshots in both languages.
#include "app/games/support/ExpectRecords.h"
#include "app/games/support/GameFixture.h"
#include "app/games/support/GameShots.h"

#include "Scripts/Game/Game_23.h"
#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/Text.h"

#include <algorithm>
#include <string>
#include <vector>

namespace gametest {
namespace {

using engine::JsonValue;

// The catalogue helpers count games from zero, so game 23 is entry 22.
constexpr int GAME_INDEX = 22;

// Replaces two fields of the real catalogue entry and keeps the rest. The extra field is stored as
// JSON text, hence the dump, not as a nested object. An entry that can't be read gives a default
// GameData, so the empty optional is not dereferenced.
GameData WithExtra(const JsonValue& extra, int second = 0) {
    JsonValue entry = CatalogueEntry(GAME_INDEX);
    entry["extra"] = extra.dump();
    entry["second"] = second;
    auto data = GameData::FromCatalogueEntry(entry);
    return data ? *data : GameData{};
}

// Holds the opened game and the index its next record should carry. A test calls Open first, since
// the other helpers read through g, then mixes PlayOne with its own checks at points where the
// phase matters.
class Game23Test : public GameTest {
protected:
    // Restarts the expected record index along with the game, so a test may open several games in
    // turn. The mode decides whether the practice or the exam runs first.
    Game_23* Open(const GameData& data, GameMode mode = GameMode::Exam) {
        records = 0;
        g = OpenGame<Game_23>(data, mode);
        return g;
    }

    // The path must name an existing node, because the result of Find is used directly.
    // ActiveInHierarchy also gives false when a parent is hidden.
    bool Visible(const std::string& path) const { return g->GetNode()->Find(path)->ActiveInHierarchy(); }
    // The middle picture is part of the condition because it is hidden while the flankers stand
    // alone. Without it that phase could pass for an open trial.
    bool AnswersOpen() const {
        return g->buttons[0]->IsInteractable() && g->buttons[1]->IsInteractable() && Visible("Panel/Image_3") &&
               Visible("Button_Left");
    }
    // Pictures are numbered from 1, left to right, with 3 in the middle. The raw pointer is for
    // comparing identity with the game's own sprites.
    const engine::Sprite* SpriteOf(int i) const {
        return g->GetNode()->Find("Panel/Image_" + std::to_string(i))->GetComponent<engine::Image>()->sprite.get();
    }
    std::string Ready() const { return g->readyText->text; }

    /// Steps until the middle arrow waits for an answer; false when the run ended first.
    bool WaitForTrial() {
        // The run's end also stops the stepping, so a finished game does not use up all 600 steps.
        // The second test then tells that case from a trial that really opened.
        return harness.StepUntil([&] { return AnswersOpen() || Game::self->IsRunEnded(); }, 600) &&
               !Game::self->IsRunEnded();
    }

    /// Plays one trial: R the right side, W the wrong one, T nothing until the time limit.
    /// Returns the record it must leave.
    JsonValue PlayOne(char what) {
        // Expected values come from the game's fields and from the clock around the tap, while the
        // pictures and the marker are checked against them on the way. Calls must follow the order
        // of play, since each one takes the next record index.
        Game* game = Game::self;
        EXPECT_TRUE(WaitForTrial());
        // The trial's fields are copied before the answer, so the expected record does not depend
        // on what the game does with them afterwards.
        const int answer = g->answerIndex;
        const std::string type = g->type, question = g->question, block = g->levelText;
        const int number = g->level;
        EXPECT_EQ(question, answer == 1 ? "R" : "L");
        const int outer = type == "I" ? 1 - answer : type == "C" ? answer : Game_19::NEUTRAL_PICTURE;
        for (int i = 1; i <= 5; ++i)
            EXPECT_EQ(SpriteOf(i), g->sprites[std::size_t(i == 3 ? answer : outer)].get()) << i;
        const std::size_t saved = game->answerJSONs.size();
        double end = 0;
        std::string reaction;
        // A timeout is noticed by the record it saves, so its end is known to within a frame. A
        // tap supplies its own time.
        if (what == 'T') {
            harness.StepUntil([&] { return game->answerJSONs.size() > saved; }, 400);
            end = Now();
        } else {
            harness.StepSeconds(0.3);
            // Side 1 is right and 0 is left, so 1 - answer is the opposite button.
            const int side = what == 'R' ? answer : 1 - answer;
            end = Tap(side == 1 ? "Button_Right" : "Button_Left");
            reaction = side == 1 ? "R" : "L";
        }
        // Read once the answer is in: the start is set at the first present showing the arrow.
        const double start = game->QuestionStartTime();
        if (what == 'T') {
            EXPECT_NEAR(end - start, game->currentGameData.reaction, FRAME);
        }
        EXPECT_EQ(game->answerJSONs.size(), saved + 1);
        // The marker's side follows the right answer, not the tapped button. With answer 1, a tap
        // on the left shows Image_Wrong_2, and so does a timeout.
        const std::string marker =
            std::string(what == 'R' ? "Image_Right_" : "Image_Wrong_") + (answer == 1 ? "2" : "1");
        EXPECT_TRUE(Visible(marker));
        EXPECT_FALSE(g->buttons[0]->IsInteractable());
        const int ms = Ms(end - start);
        // A record covers one trial, so the average equals its own time and the count is 1 or 0. A
        // timeout differs from a wrong tap by its empty reaction.
        return {{"param_1", block},      {"level", number},
                {"level_value", 0},      {"type", type},
                {"question", question},  {"reaction", reaction},
                {"index", records++},    {"reaction_ms", ms},
                {"average_ms", ms},      {"count", what == 'R' ? 1 : 0},
                {"success", what == 'R'}};
    }

    Game_23* g = nullptr;
    int records = 0;
};

TEST_F(Game23Test, TheCatalogueBlocksArePlayedInOrderWithABlockChangeAndTheRunEndsAfterTheLast) {
    ASSERT_NE(Open(CatalogueRecord(GAME_INDEX)), nullptr);
    Game* game = Game::self;
    EXPECT_EQ(g->openingMS, 500);
    EXPECT_EQ(g->titleText->text, "挑戰第一關");
    // The trial being shown has already left the queue: 35 waiting plus that one make the two
    // blocks of 18.
    ASSERT_EQ(g->questionQ.size() + 1, 36u); // the first trial is under way
    std::vector<JsonValue> expected;
    // The two literals join into one string of 36 letters, one row for each block.
    const std::string script = "RRWTRRWRRRRTRRWRRR"
                               "RWRRTRRRRWRRRRRTRW";
    for (std::size_t i = 0; i < script.size(); ++i) {
        SCOPED_TRACE("trial " + std::to_string(i));
        // Trial 18 is the first of the second block. The change is checked before PlayOne, whose
        // wait for an open trial would otherwise step straight past it.
        if (i == 18) {
            // The block change: its title, "next round" and a count of three, then the next trial.
            harness.StepUntil([&] { return Visible("Text_Ready"); }, 100);
            const double shown = Now();
            EXPECT_EQ(g->titleText->text, "挑戰第二關");
            EXPECT_EQ(Ready(), "下一關");
            EXPECT_EQ(g->readyText->fontSize, Game_23::READY_FONT_SIZE);
            EXPECT_FALSE(Visible("Button_Left"));
            EXPECT_FALSE(Visible("Panel/Image_1"));
            for (const char* count : {"3", "2", "1"}) {
                harness.StepUntil([&] { return Ready() == count; }, 100);
                EXPECT_EQ(g->readyText->fontSize, Game_23::COUNT_FONT_SIZE);
            }
            // The loop stops when "1" appears, so this measures the time from the title to the
            // last count, not the length of the whole change.
            EXPECT_NEAR(Now() - shown, 3, 2 * FRAME);
            harness.StepUntil([&] { return !Visible("Text_Ready"); }, 100);
            EXPECT_NEAR(Now() - shown, Game_23::BLOCK_CHANGE_SECONDS, 2 * FRAME);
            EXPECT_TRUE(Visible("Button_Left"));
        }
        expected.push_back(PlayOne(script[i]));
        EXPECT_EQ(expected.back()["level"], i < 18 ? 1 : 2);
        EXPECT_EQ(expected.back()["param_1"], i < 18 ? "第一關" : "第二關");
    }
    harness.StepUntil([&] { return game->IsRunEnded(); }, 100);
    EXPECT_TRUE(game->IsRunEnded());
    ExpectRecords(game->answerJSONs, expected);
    // Each block holds its counts of types, never three equal in a row.
    for (int block = 0; block < 2; ++block) {
        // Type C is fixed by what remains of 18: 18 - 6 - 6 = 6 in the first block and 18 - 4 - 7
        // = 7 in the second.
        std::vector<std::string> types;
        for (int i = block * 18; i < block * 18 + 18; ++i) types.push_back(expected[std::size_t(i)]["type"]);
        EXPECT_TRUE(Game_19::IsValidSequence(types));
        EXPECT_EQ(std::count(types.begin(), types.end(), "N"), block == 0 ? 6 : 4);
        EXPECT_EQ(std::count(types.begin(), types.end(), "I"), block == 0 ? 6 : 7);
    }
}

TEST_F(Game23Test, ATrialShowsTheOpeningRowThenTheFlankersThenTheMiddleArrowThatStartsItsTiming) {
    ASSERT_NE(Open(CatalogueRecord(GAME_INDEX)), nullptr);
    Game* game = Game::self;
    const double start = Now();
    // The neutral opening row, all five pictures; taps do nothing yet.
    harness.StepFrame();
    for (int i = 1; i <= 5; ++i) {
        EXPECT_TRUE(Visible("Panel/Image_" + std::to_string(i)));
        EXPECT_EQ(SpriteOf(i), g->sprites[Game_19::NEUTRAL_PICTURE].get());
    }
    // These taps come in the opening phase and must leave no record behind that could later count
    // as an answer to this trial.
    Tap("Button_Left");
    Tap("Button_Right");
    EXPECT_EQ(game->GetAnswerSize(), 0);
    // The flankers without the middle arrow.
    harness.StepUntil([&] { return !Visible("Panel/Image_3"); }, 100);
    // The half second is the catalogue's opening of 500 ms.
    EXPECT_NEAR(Now() - start, 0.5, 2 * FRAME);
    EXPECT_TRUE(Visible("Panel/Image_1"));
    EXPECT_FALSE(AnswersOpen());
    ASSERT_TRUE(WaitForTrial());
    EXPECT_NEAR(Now() - start, 0.5 + Game_23::FLANKER_SECONDS, 2 * FRAME);
    // Timing starts with the middle arrow, not with the opening row or the flankers, so reaction
    // times leave out the time spent on those.
    EXPECT_NEAR(game->QuestionStartTime(), Now(), 2 * FRAME);
    // A timeout is judged wrong: the wrong marker on the right answer's side, no response code.
    const JsonValue record = PlayOne('T');
    EXPECT_EQ(record["reaction"], "");
    EXPECT_EQ(game->answerJSONs[0]["success"], false);
    // The marker and the blank, then the next trial's opening row.
    const double judged = Now();
    harness.StepUntil([&] { return !Visible("Panel/Image_1"); }, 100);
    EXPECT_NEAR(Now() - judged, Game_23::MARKER_SECONDS, 2 * FRAME);
    harness.StepUntil([&] { return Visible("Panel/Image_1"); }, 100);
    EXPECT_NEAR(Now() - judged, Game_23::MARKER_SECONDS + Game_23::BLANK_SECONDS, 2 * FRAME);
    // Still one record: neither the marker, the blank nor the next opening row adds another.
    EXPECT_EQ(game->GetAnswerSize(), 1);
}

TEST_F(Game23Test, ThePlanNumbersUsableBlocksInOrderAndSkipsTheOthers) {
    ASSERT_NE(Open(CatalogueRecord(GAME_INDEX)), nullptr);
    // "four" has a count too many, "empty" has no trials, "text" holds a string, and "impossible"
    // has seven equal types with nothing to separate them. "tight" just fits: four trials of one
    // type leave five gaps, and two in each gap make ten.
    const JsonValue blocks = JsonValue::parse(R"({"A": [2, 2, 2], "four": [1, 1, 1, 1], "empty": [0, 0, 0],
        "impossible": [7, 0, 0], "text": [1, "x", 1], "B": [1, 0, 2], "tight": [10, 4, 0], "C": [0, 0, 1]})");
    const std::deque<Game_23::Question> plan = g->BuildPlan(blocks);
    // Numbers count usable blocks, so B is 2 although five entries precede it. "tight" comes
    // before C, which shows that the written order is kept and not an alphabetical one.
    const struct {
        const char* name;
        int number;
        std::vector<int> counts;
    } expected[] = {{"A", 1, {2, 2, 2}}, {"B", 2, {1, 0, 2}}, {"tight", 3, {10, 4, 0}}, {"C", 4, {0, 0, 1}}};
    std::size_t at = 0;
    for (const auto& block : expected) {
        SCOPED_TRACE(block.name);
        std::vector<int> types, counts(3, 0), answers(2, 0);
        // The position carries over from block to block, so the trials of a block must lie
        // together. The check after the loop catches trials left over from a skipped block.
        for (; at < plan.size() && plan[at].level == block.name; ++at) {
            EXPECT_EQ(plan[at].levelIndex, block.number);
            types.push_back(plan[at].typeIndex);
            ++counts[std::size_t(plan[at].typeIndex)];
            ++answers[std::size_t(plan[at].answerIndex)];
        }
        EXPECT_EQ(counts, block.counts);
        EXPECT_TRUE(Game_19::IsValidSequence(types));
    }
    EXPECT_EQ(at, plan.size());
    // Many orders of one block, each valid, and not always the same.
    std::vector<std::vector<int>> orders;
    for (int i = 0; i < 200; ++i) {
        orders.push_back(g->OrderBlock({3, 3, 3}));
        ASSERT_EQ(orders.back().size(), 9u);
        ASSERT_TRUE(Game_19::IsValidSequence(orders.back()));
    }
    // Sorting comes first because std::unique drops only neighbouring duplicates. More than 50
    // different orders must be left of the 200 drawn.
    std::sort(orders.begin(), orders.end());
    EXPECT_GT(std::unique(orders.begin(), orders.end()) - orders.begin(), 50);
    // One separating trial leaves two gaps of at most two, room for four equal types but not five,
    // so the result is empty.
    EXPECT_TRUE(g->OrderBlock({5, 1, 0}).empty());
}

TEST_F(Game23Test, AnExamWithoutABlockEndsAtOnceWithoutARecord) {
    // Two ways to have nothing to play: no level entry at all, and blocks that are present but
    // unusable, one without trials and one with nine equal types.
    for (const JsonValue& extra : {JsonValue::object(), JsonValue{{"level", {{"A", {0, 0, 0}}, {"B", {9, 0, 0}}}}}}) {
        SCOPED_TRACE(extra.dump());
        ASSERT_NE(Open(WithExtra(extra)), nullptr);
        harness.StepFrame();
        EXPECT_TRUE(Game::self->IsRunEnded());
        EXPECT_EQ(Game::self->GetAnswerSize(), 0);
        EXPECT_EQ(g->titleText->text, "");
    }
}

TEST_F(Game23Test, TheClockEndsARunSavingOnlyATrialWhoseArrowIsShown) {
    // Sixty trials are far more than six seconds allow, so the clock ends the run and not the end
    // of the list.
    ASSERT_NE(Open(WithExtra({{"level", {{"A", {20, 20, 20}}}}, {"opening", 300}}, 6)), nullptr);
    Game* game = Game::self;
    std::vector<JsonValue> expected;
    while (Now() < 3.8) // the last trial's arrow comes before the clock ends
        expected.push_back(PlayOne('R'));
    ASSERT_TRUE(WaitForTrial());
    // The unanswered trial is saved with count -1 and zero times. A trial that ran into its own
    // time limit would have count 0 and a measured time instead. The index is not advanced because
    // this is the last record.
    expected.push_back({{"param_1", "A"},
                        {"level", 1},
                        {"level_value", 0},
                        {"type", g->type},
                        {"question", g->question},
                        {"reaction", ""},
                        {"index", records},
                        {"reaction_ms", 0},
                        {"average_ms", 0},
                        {"count", -1},
                        {"success", false}});
    harness.StepUntil([&] { return game->IsRunEnded(); }, 200);
    ASSERT_TRUE(game->IsRunEnded());
    ExpectRecords(game->answerJSONs, expected);
}

TEST_F(Game23Test, PractiseHasFourFixedTrialsWithoutATimeLimitAndAWrongTapLetsTheTrialBeAnsweredAgain) {
    ASSERT_NE(Open(CatalogueRecord(GAME_INDEX), GameMode::Practise), nullptr);
    Game* game = Game::self;
    EXPECT_TRUE(Shown("Image_Practise"));
    EXPECT_EQ(g->titleText->text, "");
    const struct {
        const char* type;
        const char* question; // "" for a random answer
        bool wrongFirst;
    } trials[] = {{"N", "R", true}, {"N", "L", false}, {"C", "", true}, {"I", "", false}};
    for (std::size_t i = 0; i < std::size(trials); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(WaitForTrial());
        EXPECT_EQ(g->type, trials[i].type);
        if (*trials[i].question) {
            EXPECT_EQ(g->question, trials[i].question);
        }
        EXPECT_EQ(g->level, 0);
        EXPECT_EQ(g->levelText, "W");
        // A limit of 0 means no limit. The first trial proves it by waiting 4 seconds, twice the
        // exam's limit of 2.
        EXPECT_EQ(game->currentGameData.reaction, 0);
        const std::size_t saved = game->answerJSONs.size();
        const char* right = g->answerIndex == 1 ? "Button_Right" : "Button_Left";
        const char* wrong = g->answerIndex == 1 ? "Button_Left" : "Button_Right";
        const std::string marker = g->answerIndex == 1 ? "Image_Wrong_2" : "Image_Wrong_1";
        harness.StepSeconds(i == 0 ? 4.0 : 0.3); // no time limit
        // A wrong tap shows the marker on the right side, clears the reaction and saves nothing.
        // Once the marker has gone, the same trial takes taps again, so the right tap below still
        // answers it.
        if (trials[i].wrongFirst) {
            Tap(wrong);
            EXPECT_TRUE(Visible(marker));
            EXPECT_EQ(g->reaction, "");
            harness.StepSeconds(Game_23::MARKER_SECONDS + 0.05);
            EXPECT_FALSE(Visible(marker));
            EXPECT_TRUE(AnswersOpen());
            EXPECT_EQ(game->answerJSONs.size(), saved);
        }
        Tap(right);
        EXPECT_FALSE(AnswersOpen());
        harness.StepSeconds(Game_23::MARKER_SECONDS + Game_23::BLANK_SECONDS + 0.05);
        // The game stays active after the first three trials. After the fourth it hides itself and
        // leaves the prompt that starts the exam.
        EXPECT_EQ(g->GetNode()->ActiveSelf(), i + 1 < std::size(trials));
    }
    ASSERT_TRUE(Shown("Panel_Practise/Card/Button_Start"));
    StartExamFromPrompt(g->GetNode());
    EXPECT_EQ(Game::mode, GameMode::Exam);
    // Starting the exam brings back the catalogue's time limit, which the practice had set to 0.
    // PlayOne('T') below relies on it.
    EXPECT_EQ(game->currentGameData.reaction, 2);
    EXPECT_EQ(g->titleText->text, "挑戰第一關");
    records = 0;
    // Braces evaluate their elements from left to right, so the right tap is played before the
    // timeout and the indexes come out as 0 and 1.
    std::vector<JsonValue> expected = {PlayOne('R'), PlayOne('T')};
    ExpectRecords(game->answerJSONs, expected);
}

TEST_F(Game23Test, Screenshots) {
    for (const std::string language : {"Chinese", "English"}) {
        SCOPED_TRACE(language);
        ScreenLanguage words(language);
        ASSERT_NE(Open(CatalogueRecord(GAME_INDEX, ScreenLanguage::CatalogueLanguage(language))), nullptr);
        EXPECT_EQ(g->titleText->text, language == "English" ? "Challenge: Round 1" : "挑戰第一關");
        for (int i = 0; i < 2; ++i) PlayOne('R');
        ASSERT_TRUE(WaitForTrial());
        SaveShot(harness, "game23", "exam_" + language);
        PlayOne('W');
        SaveShot(harness, "game23", "exam_wrong_" + language);
        // Two right answers and one wrong one came before, so these fifteen complete the block of
        // 18 and bring on the block change.
        for (int i = 3; i < 18; ++i) PlayOne('R');
        harness.StepUntil([&] { return Visible("Text_Ready"); }, 100);
        // Half a second in, the screen still shows the "next round" text. One more second brings
        // it to the count for the second picture.
        harness.StepSeconds(0.5);
        SaveShot(harness, "game23", "block_change_" + language);
        harness.StepSeconds(1);
        SaveShot(harness, "game23", "block_count_" + language);

        // The practice replaces the exam game in g, so the wait and the last picture below belong
        // to the new game.
        ASSERT_NE(Open(CatalogueRecord(GAME_INDEX, ScreenLanguage::CatalogueLanguage(language)), GameMode::Practise),
                  nullptr);
        ASSERT_TRUE(WaitForTrial());
        harness.StepSeconds(0.4);
        SaveShot(harness, "game23", "practice_" + language);
    }
}

} // namespace
} // namespace gametest
