// Game 4: the record's settings, and whole runs played by a scripted player that taps the lane
// buttons: a practice through its seven steps, an exam climbing every speed level until the
// threshold ends it, and a timed exam that the clock ends with an object in flight.
#include "app/games/support/ExpectRecords.h"
#include "app/games/support/GameFixture.h"

#include "Scripts/Game/GameQuickStart.h"
#include "Scripts/Game/Game_4.h"
#include "audio/AudioSystem.h"
#include "audio/NullAudioBackend.h"
#include "physics/Collider2D.h"
#include "testing/InputDriver.h"
#include "testing/Screenshot.h"
#include "gfx/Texture.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace gametest {
namespace {

using engine::JsonValue;

JsonValue CatalogueEntry() { return gametest::CatalogueEntry(3); }

GameData FromEntry(JsonValue entry, int second) {
    entry["second"] = second;
    auto data = GameData::FromCatalogueEntry(entry);
    return data ? *data : GameData{};
}

/// A record like the catalogue's with its own settings.
GameData WithExtra(const JsonValue& extra, int second = 0) {
    JsonValue entry = CatalogueEntry();
    entry["extra"] = extra.dump();
    return FromEntry(entry, second);
}

TEST(GameDataExtra, ReadsEscapedTextsAndObjectsAndIgnoresTheRest) {
    const struct {
        const char* name;
        std::optional<JsonValue> extra;
        JsonValue expected;
    } cases[] = {
        {"escaped text", JsonValue(R"({\"interval\":500})"), {{"interval", 500}}},
        {"plain text", JsonValue(R"({"speeds":[3000,2600]})"), {{"speeds", {3000, 2600}}}},
        {"object", JsonValue{{"start_pos", 1800}}, {{"start_pos", 1800}}},
        {"absent", std::nullopt, JsonValue::object()},
        {"not JSON", JsonValue(R"({\"interval\":)"), JsonValue::object()},
        {"an array", JsonValue("[1,2]"), JsonValue::object()},
        {"a number", JsonValue(5), JsonValue::object()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JsonValue entry = {{"index", 3}, {"caption", "x"}};
        if (c.extra) entry["extra"] = *c.extra;
        EXPECT_EQ(GameData::FromCatalogueEntry(entry)->Extra(), c.expected);
    }
}

/// What the scripted player does with the oldest object in flight.
enum class Play { Right, Wrong };

class Game4Test : public GameTest {
protected:
    Game_4* Open(const GameData& data) {
        Game* game = OpenRun(data);
        g = game ? dynamic_cast<Game_4*>(game->currentGame) : nullptr;
        if (g) harness.StepUntil([this] { return !g->questionQ.empty() || Game::self->IsRunEnded(); }, 60);
        return g;
    }

    static std::string Code(int lane, int level) {
        if (lane == 0) return "L";
        if (level == 0) return "R";
        return lane == 1 ? "M" : "R";
    }

    /// The lane the player wants the basket in for the oldest object.
    int Target(Play play) const {
        const Game_4::Question& q = g->questionQ.front();
        const bool catchIt = (q.code == "E") == (play == Play::Right);
        if (catchIt) return q.answerIndex;
        if (g->currentBasketIndex != q.answerIndex) return g->currentBasketIndex;
        return (q.answerIndex + 1) % g->ShownLaneCount();
    }

    /// One frame of the player: presses or releases a lane button when the basket is elsewhere.
    /// Returns the time of the touch event queued for this frame, if any.
    std::optional<double> PlayFrame(Play play) {
        std::optional<double> eventTime;
        if (pressedLane >= 0) {
            eventTime = Now() + FRAME;
            QueueTouch(engine::InputSystem::TouchEvent::Up, pressPos, *eventTime);
            pressedLane = -1;
        } else if (!g->questionQ.empty() && !g->leveUpShow) {
            const int lane = Target(play);
            if (lane != g->currentBasketIndex) {
                pressedLane = lane;
                pressPos = engine::InputDriver::CenterOf(g->basketObjs[std::size_t(lane)].Get());
                eventTime = Now() + FRAME;
                QueueTouch(engine::InputSystem::TouchEvent::Down, pressPos, *eventTime);
            }
        }
        return eventTime;
    }

    struct Step {
        bool answered = false;
        bool saved = false;
        bool success = false;
        bool egg = false;
        bool rightSound = false;
    };

    /// Steps one frame and checks what it did: the moving panel fell by exactly the speed times
    /// the frame, and an answered object left the record the rules give (when it was saved).
    Step StepAndCheck(Play play) {
        Game* game = Game::self;
        const std::optional<double> touch = PlayFrame(play);
        const std::size_t records = game->answerJSONs.size();
        const double questionStart = game->QuestionStartTime();
        const int levelBefore = g->level;
        const int levelValueBefore = g->levelValue;
        const float speedBefore = g->speed;
        std::optional<Game_4::Question> oldest;
        if (!g->questionQ.empty()) oldest = g->questionQ.front();
        engine::Node* moving = g->bgs[1].Get();
        const float yBefore = moving->WorldPosition().y;
        const std::size_t sounds = Null()->Played().size();
        const bool endedBefore = game->IsRunEnded();

        harness.StepFrame();

        Step step;
        const float reset = g->endBgPos.y + moving->RectSize().y;
        const float y = moving->WorldPosition().y;
        // Float positions far below the screen round to a few thousandths.
        if (g->Enabled() && y != reset) {
            EXPECT_NEAR(yBefore - y, speedBefore * FRAME, 0.05) << "at " << Now();
        }
        for (std::size_t i = sounds; i < Null()->Played().size(); ++i)
            if (Null()->Played()[i].clip == Define::soundFiles[Define::Right]) step.rightSound = true;
        step.answered = oldest && (g->questionQ.empty() || g->questionQ.front().obj != oldest->obj);
        if (!step.answered) {
            if (!game->IsRunEnded() || endedBefore) {
                EXPECT_EQ(game->answerJSONs.size(), records) << "at " << Now();
            }
            return step;
        }
        const int lane = g->currentBasketIndex;
        step.egg = oldest->code == "E";
        step.success = step.egg == (lane == oldest->answerIndex);
        step.saved = game->answerJSONs.size() == records + 1;
        if (!step.saved) return step;
        const int ms = Ms((touch ? *touch : Now()) - questionStart);
        const JsonValue expected = {{"level", levelBefore},
                                    {"level_value", levelValueBefore},
                                    {"type", oldest->code},
                                    {"question", Code(oldest->answerIndex, levelBefore)},
                                    {"reaction", Code(lane, levelBefore)},
                                    {"index", records},
                                    {"reaction_ms", ms},
                                    {"average_ms", ms},
                                    {"count", step.success ? 1 : 0},
                                    {"success", step.success}};
        EXPECT_EQ(game->answerJSONs.back().dump(), expected.dump());
        return step;
    }

    /// Plays until `answers` objects answered (or the run ended); returns the steps that answered.
    std::vector<Step> PlayAnswers(Play play, int answers, double maxSeconds = 60) {
        std::vector<Step> out;
        const double until = Now() + maxSeconds;
        while (int(out.size()) < answers && !Game::self->IsRunEnded() && Now() < until) {
            Step s = StepAndCheck(play);
            if (s.answered) out.push_back(s);
        }
        return out;
    }

    static engine::NullAudioBackend* Null() { return engine::AudioSystem::Get()->Null(); }

    static std::filesystem::path ShotDir() {
        return std::filesystem::path(TRAIN_BIN_DIR) / ".." / "screenshots" / "game4";
    }
    void Shoot(const std::string& name) {
        EXPECT_TRUE(engine::SaveScreenshot(harness.GetEngine(), ShotDir() / (name + ".png"))) << name;
    }
    bool BannerShown() const { return g->GetNode()->Find("LevelUpBanner/Text_Center")->ActiveInHierarchy(); }
    float BasketY() const { return g->basket->WorldPosition().y; }

    Game_4* g = nullptr;
    int pressedLane = -1;
    engine::Vec2 pressPos;
};

TEST_F(Game4Test, TheRecordsSettingsGiveSpeedsSpacingsAndLanesWithSafeDefaults) {
    constexpr float H = Game_4::SCREEN_HEIGHT;
    const struct {
        const char* name;
        std::optional<JsonValue> extra; // none: the catalogue's
        float startPos, speed0, spacing0;
        std::vector<int> lanes; // levels 0..7
    } cases[] = {
        {"the catalogue", std::nullopt, 1800, H / 3.0f, H / 2, {2, 2, 2, 2, 3, 3, 3, 3}},
        {"nothing set", JsonValue::object(), 2500, H / 1.5f, H / 2, {2, 2, 2, 2, 2, 2, 2, 2}},
        {"unusable values",
         JsonValue{{"start_pos", -5},
                   {"offset", 0},
                   {"offsets", {-1, "x"}},
                   {"speeds", {0, -100}},
                   {"basket", {0, 5, 1, 3, -2}}},
         2500,
         H / 1.5f,
         H / 2,
         {2, 2, 2, 3, 2, 2, 2, 2}},
        {"objects too close",
         JsonValue{{"offset", 40}, {"speeds", {2000}}},
         2500,
         H / 2.0f,
         Game_4::MIN_SPACING,
         {2, 2, 2, 2, 2, 2, 2, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GameData data = c.extra ? WithExtra(*c.extra) : FromEntry(CatalogueEntry(), 0);
        ASSERT_NE(Open(data), nullptr);
        EXPECT_FLOAT_EQ(g->startPos, c.startPos);
        EXPECT_FLOAT_EQ(g->speed, c.speed0);
        EXPECT_FLOAT_EQ(g->offset, c.spacing0);
        std::vector<int> lanes;
        for (int l = 0; l < 8; ++l) lanes.push_back(g->LaneCount(l));
        EXPECT_EQ(lanes, c.lanes);
        EXPECT_EQ(g->ShownLaneCount(), c.lanes[0]);
        // The first batch: three objects, the lowest startPos above the basket, then the spacing.
        ASSERT_EQ(g->questionQ.size(), 3u);
        float expectedY = BasketY() + c.startPos;
        for (const auto& q : g->questionQ) {
            EXPECT_FLOAT_EQ(q.obj->WorldPosition().y, expectedY);
            EXPECT_LT(q.answerIndex, g->ShownLaneCount());
            expectedY += c.spacing0;
        }
    }
}

TEST_F(Game4Test, AnExamClimbsEveryLevelAndEndsOnTheThreshold) {
    SystemManager::Instance()->SetValue("level_up_seconds", "1.5");
    ASSERT_NE(Open(FromEntry(CatalogueEntry(), 0)), nullptr);
    Game* game = Game::self;
    ASSERT_EQ(g->speedList.size(), 8u);
    EXPECT_FLOAT_EQ(g->levelUpSeconds, 1.5f);

    std::set<engine::NodeId> objects;
    // A perfect player: ten answers at each level, eight of the last ten right, raise it.
    int eggs = 0, stones = 0;
    for (int level = 0; level < 8; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        EXPECT_EQ(g->level, level);
        EXPECT_FLOAT_EQ(g->speed, Game_4::SCREEN_HEIGHT / g->speedList[std::size_t(level)]);
        EXPECT_FLOAT_EQ(g->offset, Game_4::SCREEN_HEIGHT / g->offsetList[std::size_t(level)]);
        EXPECT_EQ(g->ShownLaneCount(), level < 4 ? 2 : 3);
        EXPECT_EQ(g->GetNode()->Find("Panel_Basket/Button_3")->ActiveSelf(), level >= 4);
        const auto steps = PlayAnswers(Play::Right, 10);
        for (const auto& q : g->questionQ) objects.insert(q.obj.id);
        ASSERT_EQ(steps.size(), 10u);
        for (const Step& s : steps) {
            EXPECT_TRUE(s.saved && s.success);
            EXPECT_EQ(s.rightSound, s.egg); // a passing stone is right without the sound
            (s.egg ? eggs : stones)++;
        }
        if (level == 3) {
            // Two lanes to three: the board is cleared behind the banner, then a new batch.
            EXPECT_TRUE(g->leveUpShow);
            EXPECT_TRUE(g->questionQ.empty() && g->activeObjQ.empty());
            EXPECT_TRUE(BannerShown());
            harness.StepSeconds(0.5);
            Shoot("level_up");
            const double shownAt = Now() - 0.5;
            harness.StepUntil([&] { return !g->leveUpShow; }, 200);
            EXPECT_NEAR(Now() - shownAt, 1.5, FRAME);
            ASSERT_EQ(g->questionQ.size(), 3u);
            EXPECT_FLOAT_EQ(g->questionQ.front().obj->WorldPosition().y, BasketY() + g->startPos);
            // The batch starts as the banner leaves; its texts fade out meanwhile.
            EXPECT_TRUE(harness.StepUntil([&] { return !BannerShown(); }, 60));
            harness.StepSeconds(1.5);
            Shoot("three_lanes");
        } else {
            EXPECT_FALSE(g->leveUpShow);
            EXPECT_EQ(g->questionQ.size(), 3u);
        }
    }
    // Objects are pooled: a handful serve the whole exam.
    EXPECT_LE(objects.size(), 12u);
    EXPECT_GT(eggs, 10);
    EXPECT_GT(stones, 10);

    // The top level is the last: more right answers keep it.
    EXPECT_EQ(PlayAnswers(Play::Right, 12).size(), 12u);
    EXPECT_EQ(g->level, 7);

    // Six wrong first answers in a row end the run; nothing more is saved.
    const std::size_t before = game->answerJSONs.size();
    const auto wrong = PlayAnswers(Play::Wrong, 7);
    ASSERT_EQ(wrong.size(), 6u);
    for (const Step& s : wrong) EXPECT_TRUE(s.saved && !s.success);
    EXPECT_TRUE(game->IsRunEnded());
    EXPECT_EQ(game->wrongCombo, 6);
    EXPECT_FALSE(g->Enabled());
    harness.StepSeconds(3);
    EXPECT_EQ(game->answerJSONs.size(), before + 6);
    EXPECT_TRUE(Shown("Panel_Result"));
    for (const auto& r : game->answerJSONs) EXPECT_EQ(r["level_value"], r["level"].get<int>() + 1);
}

TEST_F(Game4Test, AnObjectThatSlipsPastBothCatchersStillAnswers) {
    ASSERT_NE(Open(FromEntry(CatalogueEntry(), 0)), nullptr);
    // As after a very long frame: no contact is ever seen.
    for (const char* catcher : {"Image_Basket", "Panel_Die"})
        g->GetNode()->Find(catcher)->GetComponent<engine::Collider2D>()->SetEnabled(false);
    const auto steps = PlayAnswers(Play::Right, 4, 20);
    ASSERT_EQ(steps.size(), 4u);
    for (const Step& s : steps) EXPECT_TRUE(s.saved && s.success);
    EXPECT_EQ(g->questionQ.size(), 3u);
}

TEST_F(Game4Test, TheClockEndsATimedExamAndSavesTheOldestObjectUnanswered) {
    ASSERT_NE(Open(FromEntry(CatalogueEntry(), 90)), nullptr);
    Game* game = Game::self;
    const double clockStart = game->startTime;
    std::optional<Game_4::Question> oldest;
    int level = 0;
    while (!game->IsRunEnded() && Now() < clockStart + 95) {
        if (!g->questionQ.empty()) oldest = g->questionQ.front();
        level = g->level;
        StepAndCheck(Play::Right);
    }
    ASSERT_TRUE(game->IsRunEnded());
    EXPECT_NEAR(Now() - clockStart, 90, FRAME);
    // A steady player reaches the three lanes within the exam.
    EXPECT_GE(level, 4);
    ASSERT_TRUE(oldest.has_value());
    const JsonValue expected = ClosedRecord(level, level + 1, oldest->code, Code(oldest->answerIndex, level), "*",
                                            int(game->answerJSONs.size() - 1));
    EXPECT_EQ(game->answerJSONs.back().dump(), expected.dump());
}

TEST_F(Game4Test, PractiseRunsItsSevenStepsThenTheExamStarts) {
    Game::mode = GameMode::Practise;
    ASSERT_NE(Open(FromEntry(CatalogueEntry(), 90)), nullptr);
    Game* game = Game::self;
    EXPECT_TRUE(Shown("Image_Practise"));
    EXPECT_FALSE(Shown("Text_Time"));
    const float defaultSpacing = g->defaultOffset;

    const struct {
        int lanes;
        std::set<std::string> kinds;
    } steps[] = {{2, {"E"}}, {2, {"S"}}, {2, {"E", "S"}}, {3, {"E"}}, {3, {"S"}}, {3, {"E", "S"}}};
    for (int s = 0; s < 6; ++s) {
        SCOPED_TRACE("step " + std::to_string(s + 1));
        if (s == 3) {
            EXPECT_TRUE(g->leveUpShow && BannerShown());
            harness.StepUntil([&] { return !g->leveUpShow; }, 200);
        }
        EXPECT_EQ(g->level, s + 1);
        EXPECT_EQ(g->ShownLaneCount(), steps[s].lanes);
        EXPECT_FLOAT_EQ(g->offset, defaultSpacing * 3);
        EXPECT_FLOAT_EQ(g->speed, Game_4::SCREEN_HEIGHT / 1.5f);
        std::set<std::string> kinds;
        for (const auto& q : g->questionQ) kinds.insert(q.code);
        EXPECT_TRUE(std::includes(steps[s].kinds.begin(), steps[s].kinds.end(), kinds.begin(), kinds.end()));

        // A wrong answer is neither saved nor counted towards the two rights of a step.
        const auto wrong = PlayAnswers(Play::Wrong, 1);
        ASSERT_EQ(wrong.size(), 1u);
        EXPECT_FALSE(wrong[0].success || wrong[0].saved);
        EXPECT_EQ(game->GetAnswerSize(), 0);
        EXPECT_EQ(game->rightCount, 0);
        EXPECT_EQ(g->level, s + 1);
        ASSERT_EQ(PlayAnswers(Play::Right, 1).size(), 1u);
        EXPECT_EQ(game->GetAnswerSize(), 1);
        EXPECT_EQ(g->level, s + 1);
        ASSERT_EQ(PlayAnswers(Play::Right, 1).size(), 1u);
    }

    // Step 7 ends the practice: the game hides and the prompt offers the exam.
    EXPECT_FALSE(g->GetNode()->ActiveSelf());
    EXPECT_FLOAT_EQ(g->offset, defaultSpacing);
    ASSERT_TRUE(Shown("Panel_Practise/Card/Button_Start"));
    StartExamFromPrompt(g->GetNode());
    EXPECT_EQ(Game::mode, GameMode::Exam);
    EXPECT_EQ(game->GetAnswerSize(), 0);
    EXPECT_EQ(g->level, 0);
    EXPECT_EQ(g->ShownLaneCount(), 2);
    EXPECT_EQ(g->customQuestion, 0);
    EXPECT_EQ(g->questionQ.size(), 3u);
    EXPECT_TRUE(Shown("Text_Time"));
    const auto first = PlayAnswers(Play::Right, 2);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(game->answerJSONs[0]["index"], 0);
}

TEST_F(Game4Test, MidExamTheObjectsAndTheBasketAreDrawnWhereTheyAre) {
    ASSERT_NE(Open(FromEntry(CatalogueEntry(), 90)), nullptr);
    PlayAnswers(Play::Right, 4);
    harness.StepUntil([&] { return g->questionQ.front().obj->WorldPosition().y < 1200; }, 200);
    Shoot("exam");
    auto frame = engine::CaptureFrame(harness.GetEngine());
    ASSERT_NE(frame, nullptr);
    auto at = [&](engine::Vec3 p) { return frame->GetPixel(int(p.x), 1920 - int(p.y)); };
    const engine::Color sky = at({540, 1300, 0}).a > 0 ? at({540, 1300, 0}) : engine::Color{};
    // The falling object and the basket cover the sky where they stand; above the play area the
    // mask hides objects that are still on their way.
    const engine::Vec3 object = g->questionQ.front().obj->WorldPosition();
    EXPECT_NE(at(object), sky);
    EXPECT_NE(at(g->basket->WorldPosition()), sky);
    const engine::Vec3 highest = g->questionQ.back().obj->WorldPosition();
    if (highest.y > 1700) {
        EXPECT_EQ(at({highest.x, 1700, 0}), at({highest.x + 1, 1700, 0}));
    }
}

} // namespace
} // namespace gametest
