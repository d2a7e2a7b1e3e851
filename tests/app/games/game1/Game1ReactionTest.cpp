// Game 1's reaction times on the fake clock: counted from the first present that shows the
// arrow through its fade-in, up to the release event's own time, on one clock that a long frame
// does not shorten and a pause of the app does not lengthen.
#include "app/games/support/ExpectRecords.h"
#include "app/games/support/GameFixture.h"

#include "Scripts/Game/Game_1.h"
#include "core/Clock.h"
#include "ui/Graphic.h"

#include <string>

namespace gametest {
namespace {

using engine::Vec2;

class Game1ReactionTest : public GameTest {
protected:
    Game_1* Open() {
        Game* game = OpenRun(Record(0, 600, GameData::STATUS_SCORED));
        return game ? dynamic_cast<Game_1*>(game->currentGame) : nullptr;
    }
    double Now() { return harness.GetEngine().GetClock().GameTime(); }
    void Queue(engine::InputSystem::TouchEvent kind, Vec2 pos, double time) {
        engine::InputSystem::Get()->QueueTouch(0, kind, pos, time);
    }
    float ArrowAlpha(const Game_1& g) {
        return g.directionImages[std::size_t(g.currentDirection)]->GetComponent<engine::Graphic>()->color.a;
    }
    /// Swipes the right way over three frames, the release stamped `releaseOffset` from the time
    /// of the frame before the one that reads it. Returns the release's game time.
    double SwipeRight(const Game_1& g, double releaseOffset) {
        auto d = Game_1::Direction(g.currentDirection);
        if (g.currentColor == 1) d = Game_1::Opposite(d);
        const Vec2 from{540, 900};
        const Vec2 to = from + Vec2{d == Game_1::gDefine::Left    ? -300.f
                                    : d == Game_1::gDefine::Right ? 300.f
                                                                  : 0.f,
                                    d == Game_1::gDefine::Down ? -300.f
                                    : d == Game_1::gDefine::Up ? 300.f
                                                               : 0.f};
        Queue(engine::InputSystem::TouchEvent::Down, from, Now());
        harness.StepFrame();
        Queue(engine::InputSystem::TouchEvent::Move, (from + to) * 0.5f, Now());
        harness.StepFrame();
        const double up = Now() + releaseOffset;
        Queue(engine::InputSystem::TouchEvent::Up, to, up);
        harness.StepFrame();
        return up;
    }
};

TEST_F(Game1ReactionTest, TheQuestionStartsAtTheFirstPresentInWhichTheFadingInArrowIsVisible) {
    Game_1* g = Open();
    ASSERT_NE(g, nullptr);
    for (int q = 0; q < 3; ++q) {
        SCOPED_TRACE("question " + std::to_string(q));
        harness.StepFrames(30); // the arrow is fully shown
        const std::size_t saved = Game::self->answerJSONs.size();
        SwipeRight(*g, 0.002);
        ASSERT_EQ(Game::self->answerJSONs.size(), saved + 1);
        // The next arrow was made in that frame, its fade-in starting from alpha 0.
        const double created = Now();
        EXPECT_EQ(ArrowAlpha(*g), 0.f);
        double firstVisible = -1;
        for (int i = 0; i < 30 && firstVisible < 0; ++i) {
            harness.StepFrame();
            if (ArrowAlpha(*g) * 255 >= 0.5f) firstVisible = Now();
        }
        ASSERT_GT(firstVisible, created);
        EXPECT_DOUBLE_EQ(Game::self->QuestionStartTime(), firstVisible);
    }
}

TEST_F(Game1ReactionTest, ALongFrameOrAPauseDuringAQuestionLeavesItsReactionTimeTrue) {
    Game_1* g = Open();
    ASSERT_NE(g, nullptr);
    constexpr double STALL = 0.5;
    const struct {
        const char* what;
        double stall, pause, releaseOffset;
        double extra; // real seconds the game clock does not see
    } cases[] = {
        {"a plain question", 0, 0, 0.010, 0},
        {"a frame of half a second", STALL, 0, 0.010, STALL - engine::Clock::MAX_FRAME_DELTA},
        {"the app paused for 2.3 s", 0, 2.3, 0.010, 0},
        {"both, and the release stamped before the frame before its own", STALL, 1.7, -0.030,
         STALL - engine::Clock::MAX_FRAME_DELTA},
    };
    double lost = 0; // how far the game clock fell behind in the rows before: the start's lead
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        harness.StepFrames(30);
        const double shown = Game::self->QuestionStartTime() - lost; // on the game clock
        harness.StepFrames(3);
        if (c.stall > 0) harness.Clock().StallNextFrame(c.stall);
        harness.StepFrame();
        if (c.pause > 0) harness.Pause(c.pause);
        harness.StepFrames(3);
        const std::size_t saved = Game::self->answerJSONs.size();
        const double up = SwipeRight(*g, c.releaseOffset);
        ASSERT_EQ(Game::self->answerJSONs.size(), saved + 1);
        const double truth = up - shown + c.extra;
        lost += c.extra;
        EXPECT_NEAR(Game::self->LastReactionSeconds(), truth, 1e-6);
        const auto& record = Game::self->answerJSONs.back();
        const int ms = Ms(truth);
        EXPECT_EQ(record["reaction_ms"].get<int>(), ms);
        EXPECT_EQ(record["average_ms"].get<int>(), ms);
    }
}

} // namespace
} // namespace gametest
