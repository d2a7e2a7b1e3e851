// Game 1: swipe classification, the colour rule, and a whole timed exam played with scripted
// swipes whose input events carry their own timestamps.
#include "app/games/support/ExpectRecords.h"
#include "app/games/support/GameFixture.h"

#include "Scripts/Game/Game_1.h"
#include "audio/AudioSystem.h"
#include "audio/NullAudioBackend.h"
#include "ui/Graphic.h"

#include <optional>
#include <string>
#include <vector>

namespace gametest {
namespace {

using D = Game_1::gDefine;
using engine::Vec2;

TEST(Game1Swipe, ClassifiesByDistanceAndTheLongerExtent) {
    const struct {
        Vec2 from, to;
        Game_1::Direction expected;
    } cases[] = {
        {{500, 500}, {509, 500}, D::Click},                                     // 9 units: too short
        {{500, 500}, {500, 491}, D::Click}, {{500, 500}, {506, 506}, D::Click}, // 8.5 units diagonally
        {{500, 500}, {510, 500}, D::Right},                                     // 10 units count
        {{500, 500}, {490, 500}, D::Left},  {{500, 500}, {500, 510}, D::Up},    // y grows upward
        {{500, 500}, {500, 490}, D::Down},  {{500, 500}, {600, 600}, D::Up},    // equal extents count as vertical
        {{500, 500}, {400, 400}, D::Down},  {{500, 500}, {600, 400}, D::Down},
        {{500, 500}, {601, 400}, D::Right}, // strictly wider
        {{500, 500}, {380, 560}, D::Left},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.to.x - c.from.x) + ", " + std::to_string(c.to.y - c.from.y));
        EXPECT_EQ(Game_1::ClassifySwipe(c.from, c.to), c.expected);
    }
}

/// Screen offset of a swipe in direction `d`.
Vec2 Offset(Game_1::Direction d, float length = 300) {
    switch (d) {
        case D::Up: return {0, length};
        case D::Down: return {0, -length};
        case D::Left: return {-length, 0};
        default: return {length, 0};
    }
}

class Game1Test : public GameTest {
protected:
    Game_1* Open(int seconds) {
        Game* game = OpenRun(Record(0, seconds, GameData::STATUS_SCORED));
        return game ? dynamic_cast<Game_1*>(game->currentGame) : nullptr;
    }

    /// The swipe that answers the arrow shown.
    static Game_1::Direction RightDirection(const Game_1& g) {
        auto d = Game_1::Direction(g.currentDirection);
        return g.currentColor == 0 ? d : Game_1::Opposite(d);
    }

    /// Presses, moves and releases over three frames; the release event is stamped 10 ms after
    /// the last frame, as an event arriving between two frames. Returns its time.
    double Swipe(Vec2 delta) {
        const Vec2 from{540, 900};
        QueueTouch(engine::InputSystem::TouchEvent::Down, from, Now());
        harness.StepFrame();
        QueueTouch(engine::InputSystem::TouchEvent::Move, from + delta * 0.5f, Now());
        harness.StepFrame();
        const double up = Now() + 0.010;
        QueueTouch(engine::InputSystem::TouchEvent::Up, from + delta, up);
        harness.StepFrame();
        return up;
    }

    /// The record Game 1 writes, as compact JSON.
    static std::string RecordText(const std::string& type, const std::string& question, const std::string& reaction,
                                  int index, int reactionMs, int averageMs, int count, bool success) {
        engine::JsonValue r = engine::JsonValue::object();
        r["level"] = 0;
        r["level_value"] = 0;
        r["type"] = type;
        r["question"] = question;
        r["reaction"] = reaction;
        r["index"] = index;
        r["reaction_ms"] = reactionMs;
        r["average_ms"] = averageMs;
        r["count"] = count;
        r["success"] = success;
        return r.dump();
    }
};

TEST_F(Game1Test, TheColourDecidesWhichSwipeIsRight) {
    Game_1* g = Open(60);
    ASSERT_NE(g, nullptr);
    const struct {
        int color;
        Game_1::Direction arrow, swipe;
        bool right;
    } cases[] = {
        {0, D::Up, D::Up, true},      {0, D::Up, D::Down, false},    {0, D::Left, D::Left, true},
        {1, D::Left, D::Right, true}, {1, D::Left, D::Left, false},  {1, D::Up, D::Down, true},
        {1, D::Down, D::Down, false}, {0, D::Right, D::Left, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("colour " + std::to_string(c.color) + " arrow " + Game_1::questionCodes[c.arrow] + " swipe " +
                     Game_1::questionCodes[c.swipe]);
        g->currentColor = c.color;
        g->currentDirection = c.arrow;
        g->reaction.clear();
        const int saved = Game::self->GetAnswerSize();
        g->Answer(c.swipe);
        EXPECT_EQ(Game::self->GetAnswerSize(), saved + (c.right ? 1 : 0));
        if (!c.right) {
            EXPECT_EQ(g->reaction, Game_1::questionCodes[c.swipe]); // the arrow stays, the letter is kept
            EXPECT_EQ(g->currentDirection, c.arrow);
        }
        Game::self->ResetReactionCount();
    }
}

TEST_F(Game1Test, OpenedInPracticeModeItPlaysItsExamAsItHasNoPractice) {
    Game::mode = GameMode::Practise;
    Game_1* g = Open(60);
    ASSERT_NE(g, nullptr);
    for (int i = 0; i < 3; ++i) {
        g->currentColor = 0;
        g->Answer(Game_1::Direction(g->currentDirection));
    }
    EXPECT_EQ(Game::self->GetAnswerSize(), 3);
    EXPECT_FALSE(Game::self->IsRunEnded());
    EXPECT_TRUE(g->GetNode()->ActiveInHierarchy()) << "no practice-finished prompt";
}

TEST_F(Game1Test, TheShownArrowIsTheQuestionTintedWithItsColour) {
    Game_1* g = Open(60);
    ASSERT_NE(g, nullptr);
    for (int i = 0; i < 12; ++i) {
        int shown = 0;
        for (int d = 0; d < 4; ++d)
            if (g->directionImages[d]->ActiveSelf()) {
                ++shown;
                EXPECT_EQ(d, g->currentDirection);
            }
        EXPECT_EQ(shown, 1);
        EXPECT_EQ(g->question, Game_1::questionCodes[g->currentDirection]);
        EXPECT_EQ(g->type, Game_1::typeCodes[g->currentColor]);
        auto color = g->directionImages[g->currentDirection]->GetComponent<engine::Graphic>()->color;
        color.a = 1; // the fade-in animates alpha only
        EXPECT_EQ(color, g->colors[g->currentColor]);
        Swipe(Offset(RightDirection(*g)));
    }
}

TEST_F(Game1Test, ASecondFingerTakesNoAnswer) {
    Game_1* g = Open(60);
    ASSERT_NE(g, nullptr);
    auto* input = engine::InputSystem::Get();
    const Vec2 delta = Offset(RightDirection(*g));
    input->QueueTouch(0, engine::InputSystem::TouchEvent::Down, {540, 900}, Now());
    input->QueueTouch(1, engine::InputSystem::TouchEvent::Down, {300, 900}, Now());
    harness.StepFrame();
    input->QueueTouch(1, engine::InputSystem::TouchEvent::Up, {300, 600}, Now());
    harness.StepFrame();
    input->QueueTouch(0, engine::InputSystem::TouchEvent::Up, Vec2{540, 900} + delta, Now());
    harness.StepFrames(2);
    EXPECT_EQ(Game::self->GetAnswerSize(), 0);
    EXPECT_EQ(g->reaction, "");
}

TEST_F(Game1Test, AWholeTimedExamBuildsItsHistoryAndEndsOnTheTickThatShowsZero) {
    Game_1* g = Open(120);
    ASSERT_NE(g, nullptr);
    Game* game = Game::self;
    EXPECT_EQ(TextOf("Text_Time"), "02:00"); // at once
    const double clockStart = game->startTime;
    // Each arrow fades in from alpha 0 in the frame that makes it, so it shows from the next one.
    double shown = Now() + FRAME; // the first arrow was made in the frame that loaded Game 1
    harness.StepFrame();
    EXPECT_DOUBLE_EQ(game->QuestionStartTime(), shown);
    std::vector<std::string> expected;
    const std::string right = Define::soundFiles[Define::Right], wrong = Define::soundFiles[Define::Wrong];
    std::vector<std::string> sounds;

    // A right swipe.
    harness.StepSeconds(0.5);
    std::string type = g->type, question = g->question;
    std::string code = Game_1::questionCodes[RightDirection(*g)];
    double up = Swipe(Offset(RightDirection(*g)));
    expected.push_back(RecordText(type, question, code, 0, Ms(up - shown), Ms(up - shown), 1, true));
    sounds.push_back(right);
    shown = Now() + FRAME;

    // A wrong swipe, then the right one: counted wrong, saved once with both letters.
    harness.StepSeconds(0.25);
    type = g->type, question = g->question;
    const auto wrongWay = Game_1::Opposite(RightDirection(*g));
    code = std::string(Game_1::questionCodes[wrongWay]) + Game_1::questionCodes[RightDirection(*g)];
    Swipe(Offset(wrongWay));
    EXPECT_EQ(game->GetAnswerSize(), 1);
    EXPECT_TRUE(Element("Image_Border_Fail")->ActiveSelf());
    up = Swipe(Offset(RightDirection(*g)));
    expected.push_back(RecordText(type, question, code, 1, Ms(up - shown), Ms(up - shown) / 2, 2, true));
    sounds.insert(sounds.end(), {wrong, right});
    shown = Now() + FRAME;
    harness.StepSeconds(1.2);
    EXPECT_FALSE(Element("Image_Border_Fail")->ActiveSelf()); // the flash is over

    // Too short, then diagonal with equal extents (read as up), closed by the right swipe.
    type = g->type, question = g->question;
    Swipe({9, 0});
    EXPECT_EQ(g->reaction, "");
    const bool upIsRight = RightDirection(*g) == D::Up;
    code = "U";
    up = Swipe({120, 120});
    if (!upIsRight) {
        code += Game_1::questionCodes[RightDirection(*g)];
        up = Swipe(Offset(RightDirection(*g)));
    }
    const int count = upIsRight ? 1 : 2;
    if (!upIsRight) sounds.push_back(wrong);
    sounds.push_back(right);
    expected.push_back(RecordText(type, question, code, 2, Ms(up - shown), Ms(up - shown) / count, count, true));
    shown = Now() + FRAME;

    // A wrong swipe left open until the clock runs out: saved with "count" -1 and its time.
    type = g->type, question = g->question;
    code = Game_1::questionCodes[Game_1::Opposite(RightDirection(*g))];
    Swipe(Offset(Game_1::Opposite(RightDirection(*g))));
    sounds.insert(sounds.end(), {wrong, Define::soundFiles[Define::End]});

    auto* bar = Element("Image_TimeBar")->GetComponent<engine::Graphic>();
    std::optional<std::string> redAt;
    std::optional<double> zeroAt;
    while (!game->IsRunEnded() && Now() < clockStart + 130) {
        harness.StepFrame();
        if (!redAt && bar->color == Game::TIME_BAR_WARNING) redAt = TextOf("Text_Time");
        if (!zeroAt && TextOf("Text_Time") == "00:00") zeroAt = Now();
    }
    const double endedAt = Now();
    ASSERT_TRUE(game->IsRunEnded());
    EXPECT_EQ(redAt, "00:05");
    ASSERT_TRUE(zeroAt.has_value());
    EXPECT_NEAR(*zeroAt - clockStart, 120, FRAME);
    EXPECT_EQ(endedAt, *zeroAt); // the tick that shows 00:00, 120 s in, ends the run
    expected.push_back(RecordText(type, question, code, 3, Ms(endedAt - shown), Ms(endedAt - shown), -1, false));

    ASSERT_EQ(game->answerJSONs.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(game->answerJSONs[i].dump(), expected[i]) << i;
    EXPECT_EQ(game->rightCount, upIsRight ? 2 : 1);
    EXPECT_EQ(game->wrongCount, upIsRight ? 2 : 3);
    std::vector<std::string> played;
    for (const auto& p : engine::AudioSystem::Get()->Null()->Played()) played.push_back(p.clip);
    EXPECT_EQ(played, sounds);

    // The mini-game stops; the banner shows the clock ran out, then the scored result page.
    EXPECT_FALSE(g->Enabled());
    EXPECT_TRUE(Shown("Panel_Gameover"));
    EXPECT_TRUE(Shown("Panel_Gameover/Image_Timeup"));
    harness.StepSeconds(2);
    EXPECT_TRUE(Shown("Panel_Result/Scroll View/Viewport/Content/Panel_Result_2"));
    EXPECT_FALSE(Shown("Panel_Result/Panel_Result_1"));
    EXPECT_EQ(TextOf("Panel_Result/Scroll View/Viewport/Content/Panel_Result_2/Text_Title"), "Game 1");
    EXPECT_EQ(game->answerJSONs.size(), expected.size());
}

} // namespace
} // namespace gametest
