// Game 19: whole exams played by tapping Left or Right with right and wrong answers and ignored
// timeouts, every record checked field by field; the type rule, the row's pictures, the markers,
// the taps between trials and the clock's end; screenshots in both languages.
#include "app/games/support/ExpectRecords.h"
#include "app/games/support/GameFixture.h"
#include "app/games/support/GameShots.h"

#include "Scripts/Game/Game_19.h"
#include "ui/Button.h"
#include "ui/Image.h"

#include <string>
#include <vector>

namespace gametest {
namespace {

using engine::JsonValue;

constexpr int GAME_INDEX = 18;

class Game19Test : public OneGameTest<Game_19> {
protected:
    /// Steps until a trial waits for its answer; false when the run ended first.
    bool WaitForTrial() {
        return harness.StepUntil(
                   [&] { return (g->reaction.empty() && Visible("Image_2")) || Game::self->IsRunEnded(); }, 400) &&
               !Game::self->IsRunEnded();
    }

    bool Visible(const std::string& path) const { return g->GetNode()->Find(path)->ActiveInHierarchy(); }
    const engine::Sprite* SpriteOf(int i) const {
        return g->GetNode()->Find("Image_" + std::to_string(i))->GetComponent<engine::Image>()->sprite.get();
    }

    /// Plays one trial: R the right side, W the wrong one, T waiting past a time limit first
    /// (nothing happens), then the right side. Returns the record it must leave.
    JsonValue PlayOne(char what) {
        Game* game = Game::self;
        EXPECT_TRUE(WaitForTrial());
        // The row shows its type: the middle arrow, the outer pictures as the type says.
        const int answer = g->answerIndex;
        const std::string type = g->type;
        EXPECT_EQ(g->question, answer == 1 ? "R" : "L");
        EXPECT_EQ(SpriteOf(2), g->sprites[std::size_t(answer)].get());
        const int outer = type == "I" ? 1 - answer : type == "C" ? answer : Game_19::NEUTRAL_PICTURE;
        EXPECT_EQ(SpriteOf(1), g->sprites[std::size_t(outer)].get());
        EXPECT_EQ(SpriteOf(3), g->sprites[std::size_t(outer)].get());
        const std::size_t saved = game->answerJSONs.size();
        harness.StepSeconds(what == 'T' ? 3.0 : 0.4);
        const double start = game->QuestionStartTime(); // set at the first present showing the arrow
        EXPECT_EQ(game->answerJSONs.size(), saved);
        const int side = what == 'W' ? 1 - answer : answer;
        const double end = Tap(side == 1 ? "Button_Right" : "Button_Left");
        EXPECT_EQ(game->answerJSONs.size(), saved + 1);
        // Right: the right marker on the tapped side; wrong: the wrong marker on the answer's side.
        const std::string marker =
            std::string(what == 'W' ? "Image_Wrong_" : "Image_Right_") + (answer == 1 ? "2" : "1");
        EXPECT_TRUE(Visible(marker));
        const int ms = Ms(end - start);
        return gametest::OneAnswerRecord(type, g->question, side == 1 ? "R" : "L", records++, ms, what != 'W');
    }
};

TEST_F(Game19Test, AnExamOfRightWrongAndIgnoredTimeoutsEndsWithTheClockSavingTheOpenTrial) {
    GameData data = CatalogueRecord(GAME_INDEX);
    data.reaction = 2; // a time limit the game must ignore
    data.second = 30;
    ASSERT_NE(Open(data), nullptr);
    Game* game = Game::self;
    std::vector<JsonValue> expected;
    PlayScript("RWTRRWRTRW", [&](char what) { expected.push_back(PlayOne(what)); });
    ASSERT_TRUE(WaitForTrial());
    const JsonValue open = ClosedRecord(0, 0, g->type, g->question, "", records);
    harness.StepUntil([&] { return game->IsRunEnded(); }, 30 * 64);
    ASSERT_TRUE(game->IsRunEnded());
    expected.push_back(open);
    ExpectRecords(game->answerJSONs, expected);
}

TEST_F(Game19Test, AMarkerStaysHalfASecondThenTheRowIsBlankAndTapsBetweenTrialsAreIgnored) {
    ASSERT_NE(Open(CatalogueRecord(GAME_INDEX)), nullptr);
    Game* game = Game::self;
    ASSERT_TRUE(WaitForTrial());
    const int answer = g->answerIndex;
    const std::string right = answer == 1 ? "Image_Right_2" : "Image_Right_1";
    harness.StepSeconds(0.4);
    Tap(answer == 1 ? "Button_Right" : "Button_Left");
    ASSERT_EQ(game->GetAnswerSize(), 1);
    const double answered = Now();
    const std::string question = g->question, type = g->type;
    for (const char* button : {"Button_Left", "Button_Right"}) {
        harness.StepSeconds(0.15);
        Tap(button);
        EXPECT_EQ(game->GetAnswerSize(), 1);
    }
    EXPECT_TRUE(Visible(right));
    harness.StepUntil([&] { return !Visible(right); }, 100);
    EXPECT_NEAR(Now() - answered, Game_19::MARKER_SECONDS, 2 * FRAME);
    EXPECT_FALSE(Visible("Image_2"));
    harness.StepSeconds(0.1);
    Tap("Button_Left"); // in the blank
    EXPECT_EQ(game->GetAnswerSize(), 1);
    harness.StepUntil([&] { return Visible("Image_2"); }, 100);
    EXPECT_NEAR(Now() - answered, Game_19::MARKER_SECONDS + Game_19::BLANK_SECONDS, 3 * FRAME);
    EXPECT_EQ(g->reaction, "");
    EXPECT_EQ(game->GetAnswerSize(), 1);
}

TEST_F(Game19Test, NoTypeComesThreeTimesInARowAndEveryTypeAndSideOccurs) {
    ASSERT_NE(Open(CatalogueRecord(GAME_INDEX)), nullptr);
    ASSERT_TRUE(WaitForTrial());
    std::vector<std::string> types;
    int counts[3][2] = {};
    for (int i = 0; i < 3000; ++i) {
        g->CreateQuestion();
        types.push_back(g->type);
        const int t = g->type == "N" ? 0 : g->type == "C" ? 1 : 2;
        EXPECT_EQ(g->typeList[1], t);
        ++counts[t][g->answerIndex];
    }
    EXPECT_TRUE(Game_19::IsValidSequence(types));
    for (auto& byType : counts)
        for (int n : byType) EXPECT_GT(n, 300);
}

TEST_F(Game19Test, IsValidSequenceRejectsThreeEqualEntriesInARow) {
    const struct {
        std::vector<int> list;
        bool valid;
    } cases[] = {{{}, true}, {{1, 1}, true}, {{0, 0, 1, 1, 0}, true}, {{2, 1, 1, 1}, false}, {{0, 0, 0}, false}};
    for (const auto& c : cases) EXPECT_EQ(Game_19::IsValidSequence(c.list), c.valid) << testing::PrintToString(c.list);
}

TEST_F(Game19Test, Screenshots) {
    for (const std::string language : {"Chinese", "English"}) {
        SCOPED_TRACE(language);
        ScreenLanguage words(language);
        ASSERT_NE(Open(CatalogueRecord(GAME_INDEX, ScreenLanguage::CatalogueLanguage(language))), nullptr);
        for (int i = 0; i < 3; ++i) PlayOne('R');
        ASSERT_TRUE(WaitForTrial());
        harness.StepSeconds(0.4);
        SaveShot(harness, "game19", "exam_" + language);
        EXPECT_EQ(g->GetNode()->Find("Button_Left/Text")->GetComponent<engine::Text>()->text,
                  language == "English" ? "Left" : "左");
        Tap(g->answerIndex == 1 ? "Button_Left" : "Button_Right");
        harness.StepSeconds(0.2);
        SaveShot(harness, "game19", "exam_wrong_" + language);
    }
}

} // namespace
} // namespace gametest
