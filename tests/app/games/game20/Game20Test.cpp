// Game 20: whole exams of cookie sets played with the colour buttons and taps on the grey layout,
// with wrong colours, wrong cookies and ignored timeouts, through the levels to four cookies and
// the clock's end, every record checked field by field; the drop into the box; the count rule
// without a usable count; screenshots in both languages.
#include "app/games/support/ExpectRecords.h"
#include "app/games/support/GameFixture.h"
#include "app/games/support/GameShots.h"

#include "Scripts/Game/Game_20.h"
#include "ui/Button.h"
#include "ui/Image.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace gametest {
namespace {

using engine::JsonValue;

constexpr int GAME_INDEX = 19;

class Game20Test : public GameTest {
protected:
    Game_20* Open(const GameData& data) {
        records = 0;
        g = OpenGame<Game_20>(data);
        harness.StepSeconds(0.3); // past the screen's opening
        return g;
    }

    static std::string ColorButton(int color) { return "Panel_Answer/Button_" + std::to_string(color + 1); }
    engine::Node* Box() const { return g->GetNode()->Find("Image_Box"); }
    bool ColorButtonsShown() const {
        for (int c = 0; c < Game_20::COLOR_COUNT; ++c)
            if (!g->GetNode()->Find(ColorButton(c))->ActiveInHierarchy()) return false;
        return true;
    }
    std::shared_ptr<engine::Sprite> PictureOf(int shape) const {
        return g->Cookie(shape)->GetComponent<engine::Image>()->sprite;
    }
    bool Interactable(int shape) const { return g->Cookie(shape)->GetComponent<engine::Button>()->IsInteractable(); }
    static bool SamePlace(engine::Vec3 a, engine::Vec3 b) {
        return std::abs(a.x - b.x) < 0.01f && std::abs(a.y - b.y) < 0.01f;
    }

    /// Plays one set. In `how`: "C" a wrong colour before the right one on the last cookie, "K"
    /// taps on two named cookies before the new one, "T" waits past a time limit while naming and
    /// in the grey layout. Returns the record the set must leave; steps until the next set.
    JsonValue PlaySet(const std::string& how) {
        const bool wrongColor = how.find('C') != std::string::npos;
        const bool wrongCookies = how.find('K') != std::string::npos;
        const bool waits = how.find('T') != std::string::npos;
        Game* game = Game::self;
        const std::size_t saved = game->answerJSONs.size();
        const int n = g->currentCookieSize, level = g->level;
        EXPECT_EQ(n, 2 + level);
        EXPECT_EQ(g->levelValue, n);

        // The set: n different shapes shown, a new one that is not among them.
        std::string question;
        for (int i = 0; i < n; ++i) question += (i ? "," : "") + std::to_string(g->shapeIndexs[std::size_t(i)] + 1);
        EXPECT_EQ(g->question, question);
        EXPECT_EQ(g->answerIndex, g->shapeIndexs[std::size_t(n)]);
        EXPECT_EQ(std::set<int>(g->shapeIndexs.begin(), g->shapeIndexs.end()).size(), 5u);

        std::string colors;
        for (int i = 0; i < n; ++i) {
            SCOPED_TRACE("cookie " + std::to_string(i));
            const int shape = g->shapeIndexs[std::size_t(i)], color = g->colorIndexs[std::size_t(i)];
            EXPECT_TRUE(ColorButtonsShown());
            EXPECT_FALSE(Box()->ActiveSelf());
            EXPECT_TRUE(g->Cookie(shape)->ActiveSelf());
            EXPECT_TRUE(SamePlace(g->Cookie(shape)->WorldPosition(), g->positions[0]));
            EXPECT_EQ(PictureOf(shape), g->atlas[std::size_t(shape)][std::size_t(color + 1)]);
            EXPECT_FALSE(Interactable(shape));
            for (int other = 0; other < Game_20::COOKIE_COUNT; ++other) {
                if (other != shape) {
                    EXPECT_FALSE(g->Cookie(other)->ActiveSelf()) << "shape " << other;
                }
            }
            if (waits && i == 0) harness.StepSeconds(2.5);
            harness.StepSeconds(0.1);
            const bool wrongHere = wrongColor && i == n - 1;
            if (wrongHere) {
                Tap(ColorButton((color + 1) % Game_20::COLOR_COUNT));
                EXPECT_EQ(g->currentCookieIndex, i); // the same cookie waits
                EXPECT_TRUE(g->Cookie(shape)->ActiveSelf());
                harness.StepSeconds(0.1);
            }
            Tap(ColorButton(color));
            colors += std::string(i ? "," : "") + (wrongHere ? "0" : "1");
        }
        EXPECT_EQ(game->answerJSONs.size(), saved);

        // The grey layout: the n + 1 cookies on their spots, the box, no colour buttons.
        harness.StepFrame();
        EXPECT_TRUE(g->IsFindingNew());
        EXPECT_FALSE(ColorButtonsShown());
        EXPECT_TRUE(Box()->ActiveSelf());
        for (int i = 0; i <= n; ++i) {
            const int shape = g->shapeIndexs[std::size_t(i)];
            EXPECT_TRUE(g->Cookie(shape)->ActiveSelf());
            EXPECT_TRUE(Interactable(shape));
            EXPECT_EQ(PictureOf(shape), g->atlas[std::size_t(shape)][0]);
            EXPECT_TRUE(SamePlace(g->Cookie(shape)->WorldPosition(),
                                  g->positions[std::size_t(g->positionIndexs[std::size_t(i)])]));
        }
        const double start = game->QuestionStartTime();
        std::string reaction;
        if (wrongCookies)
            for (int i : {1, 0}) {
                harness.StepSeconds(0.1);
                Tap(g->Cookie(g->shapeIndexs[std::size_t(i)]));
                reaction += std::to_string(g->shapeIndexs[std::size_t(i)] + 1);
                EXPECT_TRUE(g->IsFindingNew());
            }
        if (waits) harness.StepSeconds(2.5);
        EXPECT_EQ(game->answerJSONs.size(), saved);
        harness.StepSeconds(0.2);
        const double end = Tap(g->Cookie(g->answerIndex));
        reaction += std::to_string(g->answerIndex + 1);
        EXPECT_EQ(game->answerJSONs.size(), saved + 1);
        const int ms = Ms(end - start);
        const bool success = !wrongColor && !wrongCookies;
        const JsonValue record = {{"level", level},
                                  {"level_value", n},
                                  {"question", question},
                                  {"right", std::to_string(g->answerIndex + 1)},
                                  {"param_1", colors},
                                  {"reaction", reaction},
                                  {"index", records++},
                                  {"reaction_ms", ms},
                                  {"average_ms", ms / int(reaction.size())},
                                  {"count", success ? 1 : 0},
                                  {"success", success}};
        // The drop, then the next set.
        EXPECT_TRUE(harness.StepUntil([&] { return !Box()->ActiveSelf(); }, 200));
        return record;
    }

    Game_20* g = nullptr;
    int records = 0;
};

TEST_F(Game20Test, AnExamClimbsToFourCookiesOnFirstTryRightsAndTheClockSavesTheOpenSet) {
    GameData data = CatalogueRecord(GAME_INDEX);
    data.reaction = 2; // a time limit the game must ignore
    ASSERT_NE(Open(data), nullptr);
    ASSERT_EQ(g->levelCondition, 3);
    EXPECT_EQ(g->currentCookieSize, 2);
    Game* game = Game::self;
    // Three first-try rights reach each level; sets with an error do not count.
    const std::vector<std::string> sets = {"R", "C",  "T", "K",  "R",  // level 0 -> 1
                                           "R", "CK", "R", "TR",       // level 1 -> 2
                                           "R", "R",  "R", "C",  "R"}; // level 2 stays
    const std::vector<int> levels = {0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 2};
    std::vector<JsonValue> expected;
    for (std::size_t i = 0; i < sets.size(); ++i) {
        SCOPED_TRACE("set " + std::to_string(i) + " \"" + sets[i] + "\"");
        EXPECT_EQ(g->level, levels[i]);
        expected.push_back(PlaySet(sets[i]));
        if (HasFatalFailure()) return;
    }
    EXPECT_EQ(g->level, 2);
    // The clock ends while the first cookie of a set is named: the set is saved as it stands.
    harness.StepSeconds(0.1);
    Tap(ColorButton(g->colorIndexs[0]));
    const JsonValue open = {
        {"level", 2},      {"level_value", 4}, {"question", g->question}, {"right", std::to_string(g->answerIndex + 1)},
        {"param_1", "1"},  {"reaction", ""},   {"index", records},        {"reaction_ms", 0},
        {"average_ms", 0}, {"count", -1},      {"success", false}};
    harness.StepUntil([&] { return game->IsRunEnded(); }, 64 * 130);
    ASSERT_TRUE(game->IsRunEnded());
    expected.push_back(open);
    ExpectRecords(game->answerJSONs, expected);
}

TEST_F(Game20Test, AWrongCookieWhenTheClockEndsIsSavedOnceAsFailed) {
    GameData data = CatalogueRecord(GAME_INDEX);
    data.second = 4;
    ASSERT_NE(Open(data), nullptr);
    for (int i = 0; i < g->currentCookieSize; ++i) {
        harness.StepSeconds(0.1);
        Tap(ColorButton(g->colorIndexs[std::size_t(i)]));
    }
    harness.StepSeconds(0.1);
    const int named = g->shapeIndexs[0];
    Tap(g->Cookie(named));
    harness.StepUntil([&] { return Game::self->IsRunEnded(); }, 64 * 6);
    ASSERT_TRUE(Game::self->IsRunEnded());
    // The game leaves it to the controller, which closes the answered set once.
    ASSERT_EQ(Game::self->GetAnswerSize(), 1);
    const JsonValue& record = Game::self->answerJSONs[0];
    EXPECT_EQ(record["reaction"], std::to_string(named + 1));
    EXPECT_EQ(record["param_1"], "1,1");
    EXPECT_EQ(record["count"], 0);
    EXPECT_EQ(record["success"], false);
}

TEST_F(Game20Test, TheLevelRisesOnlyWithAUsableCount) {
    const struct {
        int count;
        std::vector<int> levels; // after each of six right sets
    } cases[] = {{1, {1, 2, 2, 2, 2, 2}}, {2, {0, 1, 1, 2, 2, 2}}, {0, {0, 0, 0, 0, 0, 0}}, {-1, {0, 0, 0, 0, 0, 0}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        GameData data = CatalogueRecord(GAME_INDEX);
        data.level = c.count;
        ASSERT_NE(Open(data), nullptr);
        for (int level : c.levels) {
            PlaySet("R");
            EXPECT_EQ(g->level, level);
            EXPECT_EQ(g->currentCookieSize, 2 + level);
        }
    }
}

TEST_F(Game20Test, TheNamedCookiesTakeTheirColoursAndFallStraightIntoTheBox) {
    ASSERT_NE(Open(CatalogueRecord(GAME_INDEX)), nullptr);
    for (int i = 0; i < g->currentCookieSize; ++i) {
        harness.StepSeconds(0.1);
        Tap(ColorButton(g->colorIndexs[std::size_t(i)]));
    }
    harness.StepSeconds(0.1);
    const int first = g->shapeIndexs[0], second = g->shapeIndexs[1];
    const engine::Vec3 from = g->Cookie(first)->WorldPosition();
    Tap(g->Cookie(g->answerIndex));
    // The new cookie goes, the named ones show their colours again and take no tap.
    EXPECT_FALSE(g->Cookie(g->answerIndex)->ActiveSelf());
    EXPECT_EQ(PictureOf(first), g->atlas[std::size_t(first)][std::size_t(g->colorIndexs[0] + 1)]);
    EXPECT_EQ(PictureOf(second), g->atlas[std::size_t(second)][std::size_t(g->colorIndexs[1] + 1)]);
    EXPECT_FALSE(Interactable(first));
    Tap(g->Cookie(first));
    EXPECT_EQ(g->reaction, std::to_string(g->answerIndex + 1));
    // After the fade-in they fall, only downwards, faster and faster, and are put away.
    harness.StepSeconds(0.35);
    float lastY = g->Cookie(first)->WorldPosition().y, lastStep = 0;
    int frames = 0;
    const float boxY = Box()->WorldPosition().y;
    while (frames++ < 200) {
        harness.StepFrame();
        if (!Box()->ActiveSelf()) break; // landed, put away, and the next set begun
        const engine::Vec3 at = g->Cookie(first)->WorldPosition();
        EXPECT_FLOAT_EQ(at.x, from.x);
        EXPECT_GE(at.y, boxY);
        EXPECT_LE(at.y, lastY);
        if (at.y > boxY) {
            EXPECT_GE(lastY - at.y, lastStep - 0.01f); // faster and faster until it lands
        }
        lastStep = std::max(lastStep, lastY - at.y);
        lastY = at.y;
    }
    EXPECT_LT(frames, 200);
    EXPECT_LT(lastY - boxY, 2 * lastStep + 1); // it went all the way down
    EXPECT_TRUE(ColorButtonsShown());          // the next set

    // The routine itself: exactly at the end after about sqrt(2 d / a) seconds, one callback.
    engine::Node* probe = g->Cookie(4);
    probe->SetActive(true);
    probe->SetWorldPosition({100, 500, 0});
    int calls = 0;
    const double start = Now();
    g->MoveOverAcceleration(probe, {100, 100, 0}, 0, 800, [&] { ++calls; });
    harness.StepUntil([&] { return calls > 0; }, 200);
    EXPECT_EQ(calls, 1);
    EXPECT_NEAR(Now() - start, 1.0, 0.05); // 400 = 800 t^2 / 2
    EXPECT_FLOAT_EQ(probe->WorldPosition().y, 100);
    harness.StepFrames(5);
    EXPECT_EQ(calls, 1);
}

TEST_F(Game20Test, Screenshots) {
    for (const std::string language : {"Chinese", "English"}) {
        SCOPED_TRACE(language);
        ScreenLanguage words(language);
        const GameData data = CatalogueRecord(GAME_INDEX, ScreenLanguage::CatalogueLanguage(language));
        ASSERT_NE(Open(data), nullptr);
        harness.StepSeconds(0.4);
        SaveShot(harness, "game20", "naming_" + language);
        for (int i = 0; i < 3; ++i) PlaySet("R");
        ASSERT_EQ(g->level, 1);
        for (int i = 0; i < g->currentCookieSize; ++i) {
            harness.StepSeconds(0.1);
            Tap(ColorButton(g->colorIndexs[std::size_t(i)]));
        }
        harness.StepSeconds(0.4);
        SaveShot(harness, "game20", "grey_" + language);
        Tap(g->Cookie(g->answerIndex));
        harness.StepSeconds(0.5);
        SaveShot(harness, "game20", "drop_" + language);
    }
}

} // namespace
} // namespace gametest
