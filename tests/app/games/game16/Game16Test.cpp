// Game 16: whole exams played by tapping plate holes, with right, wrong and timed-out trays through
// every level change and the threshold's end, every record checked field by field; the clock's end
// during a tray and during the pause after a wrong one; the practice; the plate as the tray's mirror
// image; screenshots in both languages.
#include "app/games/support/ExpectRecords.h"
#include "app/games/support/GameFixture.h"
#include "app/games/support/GameShots.h"

#include "Scripts/Game/Game_16.h"
#include "testing/InputDriver.h"
#include "ui/Button.h"
#include "ui/Image.h"

#include <algorithm>
#include <string>
#include <vector>

namespace gametest {
namespace {

using engine::JsonValue;

constexpr int GAME_INDEX = 15;

class Game16Test : public GameTest {
protected:
    Game_16* Open(const GameData& data, GameMode mode = GameMode::Exam) {
        records = 0;
        previous.clear();
        g = OpenGame<Game_16>(data, mode);
        harness.StepSeconds(0.3); // past the screen's opening
        return g;
    }

    static std::string Row(int k) { return "Panel/Panel_" + std::to_string(k / 2 + 1) + "/"; }
    static std::string Hole(int k) { return "Panel_2/" + Row(k) + "Button_" + std::to_string(k + 1); }
    engine::Node* Node(const std::string& path) const { return g->GetNode()->Find(path); }
    bool Visible(const std::string& path) const { return Node(path)->ActiveInHierarchy(); }
    bool Enabled(int k) const { return g->answerBtns[std::size_t(k)]->IsInteractable(); }
    /// A hole in use without dough.
    int EmptyHole() const {
        for (int k = 0; k < g->currentHoleSize; ++k)
            if (std::find(g->answerList.begin(), g->answerList.end(), k) == g->answerList.end()) return k;
        return -1;
    }

    /// The open tray as the player sees it: dough in exactly its holes, the plate empty and open.
    void ExpectFreshTray() {
        ASSERT_TRUE(g->IsAnswering());
        EXPECT_NE(g->question, previous); // never the same holes twice in a row
        EXPECT_EQ(g->type, std::to_string(g->answerList.size()));
        EXPECT_TRUE(std::is_sorted(g->answerList.begin(), g->answerList.end()));
        std::string code;
        for (int hole : g->answerList) code += (code.empty() ? "" : ",") + std::to_string(hole + 1);
        EXPECT_EQ(g->question, code);
        for (int k = 0; k < Game_16::HOLE_COUNT; ++k) {
            SCOPED_TRACE("hole " + std::to_string(k + 1));
            const bool inUse = k < g->currentHoleSize;
            const bool dough = std::find(g->answerList.begin(), g->answerList.end(), k) != g->answerList.end();
            EXPECT_EQ(Visible("Panel_1/" + Row(k) + "Image_" + std::to_string(k + 1)), dough);
            EXPECT_FALSE(Visible("Panel_2/" + Row(k) + "Image_" + std::to_string(k + 1)));
            EXPECT_FALSE(Visible("Panel_2/" + Row(k) + "Image_Wrong_" + std::to_string(k + 1)));
            EXPECT_EQ(Visible(Hole(k)), inUse);
            if (inUse) {
                EXPECT_TRUE(Enabled(k));
            }
        }
    }

    /// Plays one tray: 'R' every dough hole, the last first; 'W' one dough hole (when there are
    /// more), then a hole without dough; 'T' the same, then the time limit; 'X' a hole without
    /// dough at once.
    /// Returns the record it must leave and waits for the next tray (or the run's end).
    JsonValue PlayTray(char how) {
        ExpectFreshTray();
        Game* game = Game::self;
        previous = g->question;
        const double start = game->QuestionStartTime();
        const std::size_t saved = game->answerJSONs.size();
        const int level = g->level, value = g->levelValue;
        const std::string type = g->type, question = g->question;
        const std::vector<int> dough = g->answerList;
        std::vector<int> taps;
        if (how == 'R') taps.assign(dough.rbegin(), dough.rend());
        if ((how == 'W' || how == 'T') && dough.size() > 1) taps.push_back(dough.back());
        if (how == 'W' || how == 'X') taps.push_back(EmptyHole());

        double end = start;
        for (std::size_t i = 0; i < taps.size(); ++i) {
            harness.StepSeconds(0.2);
            end = Tap(Hole(taps[i]));
            EXPECT_FALSE(Enabled(taps[i]));
            if (i == 0 && taps.size() > 1) {
                // A placed piece shows and its hole takes no second tap.
                EXPECT_TRUE(Visible("Panel_2/" + Row(taps[0]) + "Image_" + std::to_string(taps[0] + 1)));
                Tap(Hole(taps[0]));
                EXPECT_EQ(g->reaction, std::to_string(taps[0] + 1));
            }
        }
        if (how == 'T') {
            harness.StepUntil([&] { return game->answerJSONs.size() > saved; }, 64 * 12);
            end = Now();
        }
        EXPECT_EQ(game->answerJSONs.size(), saved + 1);
        std::string reaction;
        for (int k : taps) reaction += (reaction.empty() ? "" : ",") + std::to_string(k + 1);
        const bool right = how == 'R';
        if (!right) {
            // The missed dough holes are marked for a second; the plate takes no taps meanwhile.
            for (int k : dough) {
                const bool placed = std::find(taps.begin(), taps.end(), k) != taps.end();
                EXPECT_EQ(Visible("Panel_2/" + Row(k) + "Image_Wrong_" + std::to_string(k + 1)), !placed);
            }
            for (int k = 0; k < g->currentHoleSize; ++k) EXPECT_FALSE(Enabled(k));
        }
        JsonValue record = game->answerJSONs[saved];
        int ms = Ms(end - start);
        if (how == 'T') {
            // Timed by the frame the limit ran out in.
            EXPECT_NEAR(double(record["reaction_ms"].get<int>()), 10000, 1000 * FRAME + 1);
            ms = record["reaction_ms"].get<int>();
        }
        const int parts = int(taps.size());
        const JsonValue expected = {{"level", level},         {"level_value", value},
                                    {"type", type},           {"question", question},
                                    {"reaction", reaction},   {"index", records++},
                                    {"reaction_ms", ms},      {"average_ms", parts > 0 ? ms / parts : 0},
                                    {"count", right ? 1 : 0}, {"success", right}};
        harness.StepUntil([&] { return g->IsAnswering() || game->IsRunEnded(); }, 64 * 5);
        return expected;
    }

    Game_16* g = nullptr;
    int records = 0;
    std::string previous;
};

TEST_F(Game16Test, AnExamGrowsPiecesAndTraysThroughEveryLevelAndEndsOnFourWrongTraysInARow) {
    ASSERT_NE(Open(CatalogueRecord(GAME_INDEX)), nullptr);
    Game* game = Game::self;
    ASSERT_EQ(game->currentGameData.levelRule, 4); // three right of the last four
    ASSERT_EQ(game->currentGameData.level, 3);
    ASSERT_EQ(game->currentGameData.threshold, 4);
    ASSERT_EQ(game->currentGameData.reaction, 10);
    const struct {
        const char* trays;
        int holes, levelValue;
        const char* pieces; // per tray
    } levels[] = {
        {"RRWR", 4, 22, "1222"}, // the pieces rise on right trays only; 3 of 4 right: level 1
        {"TRRR", 6, 23, "2233"}, // a level starts at its first count
        {"RXRR", 8, 24, "2334"},    {"RRRR", 10, 25, "2344"},
        {"RRRR", 10, 25, "4444"},   // above the table: the tray and the count stay
        {"RWTXW", 10, 25, "44444"}, // four wrong in a row end the run
    };
    std::vector<JsonValue> expected;
    for (std::size_t l = 0; l < std::size(levels); ++l) {
        SCOPED_TRACE("level " + std::to_string(l));
        const auto& row = levels[l];
        for (std::size_t t = 0; row.trays[t]; ++t) {
            SCOPED_TRACE("tray " + std::to_string(t));
            ASSERT_FALSE(game->IsRunEnded());
            EXPECT_EQ(g->level, int(l));
            EXPECT_EQ(g->currentHoleSize, row.holes);
            EXPECT_EQ(g->levelValue, row.levelValue);
            EXPECT_EQ(g->type, std::string(1, row.pieces[t]));
            for (int r = 1; r <= Game_16::ROW_COUNT; ++r) {
                EXPECT_EQ(Visible("Panel_1/Panel/Panel_" + std::to_string(r)), r <= row.holes / 2);
                EXPECT_EQ(Visible("Panel_2/Panel/Panel_" + std::to_string(r)), r <= row.holes / 2);
            }
            expected.push_back(PlayTray(row.trays[t]));
        }
    }
    EXPECT_TRUE(game->IsRunEnded());
    EXPECT_GT(game->gameTime, 0); // by the threshold, before the clock
    ExpectRecords(game->answerJSONs, expected);
}

TEST_F(Game16Test, TheClockSavesATrayBeingAnsweredAndEndsTheRunOnceDuringTheWrongTraysPause) {
    const struct {
        const char* name;
        int threshold;
        char play; // 'P' one dough hole placed, 'X' a wrong tray
        int count;
    } cases[] = {
        {"a tray with a piece placed", 4, 'P', -1},
        {"a wrong tray whose pause outlasts the clock", 1, 'X', 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GameData data = CatalogueRecord(GAME_INDEX);
        data.second = 6;
        data.threshold = c.threshold;
        data.thresholdRule = 0;
        ASSERT_NE(Open(data), nullptr);
        Game* game = Game::self;
        PlayTray('R'); // the next tray has two pieces
        ASSERT_EQ(g->answerList.size(), 2u);
        const std::string question = g->question;
        harness.StepUntil([&] { return game->gameTime <= 0; }, 64 * 6); // the last second
        ASSERT_FALSE(game->IsRunEnded());
        const double start = game->QuestionStartTime();
        const int tapped = c.play == 'P' ? g->answerList[0] : EmptyHole();
        const double at = Tap(Hole(tapped));
        const double questionStart = game->QuestionStartTime();
        harness.StepSeconds(3);
        ASSERT_TRUE(game->IsRunEnded());
        ASSERT_EQ(game->GetAnswerSize(), 2);
        const JsonValue& record = game->answerJSONs[1];
        EXPECT_EQ(record["question"], question);
        EXPECT_EQ(record["reaction"], std::to_string(tapped + 1));
        EXPECT_EQ(record["count"], c.count);
        EXPECT_EQ(record["success"], false);
        if (c.play == 'X') {
            EXPECT_EQ(record["reaction_ms"], Ms(at - start));
        }
        EXPECT_GE(record["reaction_ms"].get<int>(), int((at - start) * 1000)); // timed either way
        if (c.play == 'X') {
            // The pause's step did not run after the end: the marks stay, no new tray came.
            EXPECT_TRUE(
                Visible("Panel_2/" + Row(g->answerList[0]) + "Image_Wrong_" + std::to_string(g->answerList[0] + 1)));
            EXPECT_EQ(g->question, question);
            EXPECT_FALSE(g->IsAnswering());
        }
        EXPECT_EQ(game->QuestionStartTime(), questionStart);
    }
}

TEST_F(Game16Test, PractiseIsThreeTraysRightOrWrongWithoutATimeLimitThenTheExamStartsAfresh) {
    GameData data = CatalogueRecord(GAME_INDEX);
    ASSERT_NE(Open(data, GameMode::Practise), nullptr);
    Game* game = Game::self;
    EXPECT_TRUE(Shown("Image_Practise"));
    EXPECT_FALSE(Shown("Text_Time"));
    EXPECT_EQ(game->currentGameData.reaction, 0);
    const struct {
        char play;
        int holes;
        const char* pieces;
    } trays[] = {{'R', 4, "1"}, {'X', 4, "1"}, {'R', 6, "2"}};
    for (const auto& tray : trays) {
        SCOPED_TRACE(std::string(1, tray.play) + tray.pieces);
        EXPECT_EQ(g->currentHoleSize, tray.holes);
        EXPECT_EQ(g->type, tray.pieces);
        harness.StepSeconds(12); // no time limit
        EXPECT_TRUE(g->IsAnswering());
        PlayTray(tray.play);
    }
    EXPECT_FALSE(g->GetNode()->ActiveSelf());
    EXPECT_TRUE(Shown("Panel_Practise"));
    EXPECT_EQ(game->currentGameData.reaction, 10);
    EXPECT_EQ(Node("Panel_2/Panel_Smoke")->ChildCount(), 0u);

    StartExamFromPrompt(g->GetNode());
    harness.StepUntil([&] { return g->IsAnswering(); }, 64);
    records = 0;
    EXPECT_EQ(game->GetAnswerSize(), 0);
    EXPECT_EQ(g->level, 0);
    EXPECT_EQ(g->currentHoleSize, 4);
    EXPECT_EQ(g->type, "1");
    EXPECT_TRUE(Shown("Text_Time"));
    previous.clear();
    const JsonValue first = PlayTray('T'); // the time limit is back
    ExpectRecords(game->answerJSONs, {first});
}

TEST_F(Game16Test, ThePlateIsTheTraysMirrorImageAndTheTurnedTrayCoversIt) {
    ASSERT_NE(Open(CatalogueRecord(GAME_INDEX)), nullptr);
    for (int level = 0; level < 4; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        g->SetLevel(level);
        harness.StepFrame();
        const float hinge =
            engine::InputDriver::CenterOf(Node("Panel_1")).x + 0.5f * Node("Panel_1")->WorldRect().w + 20;
        for (int k = 0; k < g->currentHoleSize; ++k) {
            SCOPED_TRACE("hole " + std::to_string(k + 1));
            const engine::Vec2 dough =
                engine::InputDriver::CenterOf(Node("Panel_1/" + Row(k) + "Image_" + std::to_string(k + 1)));
            const engine::Vec2 plate = engine::InputDriver::CenterOf(Node(Hole(k)));
            EXPECT_NEAR(2 * hinge - dough.x, plate.x, 1);
            EXPECT_NEAR(dough.y, plate.y, 1);
        }
    }
    // A right tray: mid-turn the cover lies exactly on the plate.
    g->SetLevel(0);
    harness.StepSeconds(0.1);
    g->CreateQuestion();
    for (int k : g->answerList) Tap(Hole(k));
    harness.StepUntil([&] { return Node("Panel_1")->Rect().localScale.x <= -0.999f; }, 64 * 2);
    EXPECT_TRUE(Visible("Panel_1/Image_Cover"));
    const engine::Vec2 cover = engine::InputDriver::CenterOf(Node("Panel_1/Image_Cover"));
    const engine::Vec2 plate = engine::InputDriver::CenterOf(Node("Panel_2"));
    EXPECT_NEAR(cover.x, plate.x, 1);
    EXPECT_NEAR(cover.y, plate.y, 1);
}

TEST_F(Game16Test, Screenshots) {
    for (const std::string language : {"Chinese", "English"}) {
        SCOPED_TRACE(language);
        ScreenLanguage words(language);
        const GameData data = CatalogueRecord(GAME_INDEX, ScreenLanguage::CatalogueLanguage(language));
        ASSERT_NE(Open(data), nullptr);
        for (char how : std::string("RRRRR")) PlayTray(how);
        ASSERT_EQ(g->level, 1);
        harness.StepSeconds(0.3);
        Tap(Hole(g->answerList[0]));
        SaveShot(harness, "game16", "exam_" + language);
        for (std::size_t i = 1; i < g->answerList.size(); ++i) Tap(Hole(g->answerList[i]));
        harness.StepSeconds(0.9); // turned over, smoke rising
        SaveShot(harness, "game16", "baking_" + language);
        harness.StepSeconds(0.9); // lifted again: the pieces baked
        SaveShot(harness, "game16", "baked_" + language);
        harness.StepUntil([&] { return g->IsAnswering(); }, 64 * 5);
        Tap(Hole(EmptyHole()));
        SaveShot(harness, "game16", "wrong_" + language);

        ASSERT_NE(Open(data, GameMode::Practise), nullptr);
        harness.StepSeconds(0.5);
        SaveShot(harness, "game16", "practise_" + language);
    }
}

} // namespace
} // namespace gametest
