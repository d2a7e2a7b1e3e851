// Game 12: boards checked against a walk of their own (exit, distractors, arrows), a whole exam
// with right, wrong and timed-out boards through its level changes to the threshold's end with every
// record field by field, one record per board however a board ends, the practice, and screenshots
// in both languages.
#include "app/games/game12/ArrowPathTest.h"

#include "anim/Animation.h"
#include "ui/Graphic.h"
#include "ui/Text.h"

#include <set>

namespace gametest {
namespace {

using engine::JsonValue;

// Catalogue index of this game's record, one below the game's number.
constexpr int INDEX = 11;

// Keeps the opened board twice: `g` with its own type for these tests, and the base's `board`,
// which the shared helpers read. Both change on every Open, so a pointer saved from an earlier run
// must not be used.
class Game12Test : public ArrowPathTest {
protected:
    // The default record is fetched anew for each call. A test that shortens the run edits its own
    // copy and passes that instead.
    Game_12* Open(GameMode mode = GameMode::Exam, const GameData& data = CatalogueRecord(INDEX)) {
        g = OpenBoard<Game_12>(data, mode);
        return g;
    }
    Game_12* g = nullptr;
};

// Gates are numbered clockwise from the top left, 0 to 11, so the clock number is (gate + 10) % 12
// + 1: gate 4 gives 14 % 12 + 1 = 3, and gate 0 gives 11.
TEST(Game12Geometry, ClockNumbersAndExitGates) {
    EXPECT_EQ(Game_12::ClockNumber(1), 12);
    EXPECT_EQ(Game_12::ClockNumber(4), 3);
    EXPECT_EQ(Game_12::ClockNumber(7), 6);
    EXPECT_EQ(Game_12::ClockNumber(10), 9);
    EXPECT_EQ(Game_12::ClockNumber(0), 11);
    EXPECT_EQ(Game_12::ClockNumber(11), 10);
    // From the centre cell each way leaves through the middle gate of that side.
    EXPECT_EQ(Game_12::ExitGate(Game_12::Up, 1, 1), 1);
    EXPECT_EQ(Game_12::ExitGate(Game_12::Right, 1, 1), 4);
    EXPECT_EQ(Game_12::ExitGate(Game_12::Down, 1, 1), 7);
    EXPECT_EQ(Game_12::ExitGate(Game_12::Left, 1, 1), 10);
    // The bottom gates run right to left, 6 to 8, so leaving downwards from column 0 is gate 8 -
    // 0.
    EXPECT_EQ(Game_12::ExitGate(Game_12::Down, 2, 0), 8);
    // The left gates run bottom to top, 9 to 11, so row 0 gives 11 - 0. The cell here is at the
    // far end of the row: leaving left depends on the row alone.
    EXPECT_EQ(Game_12::ExitGate(Game_12::Left, 0, 2), 11);
}

// Questions are made directly, without playing them, so 200 boards per level can be compared with
// the fixture's own walk.
TEST_F(Game12Test, EveryLevelsBoardsLeadWhereTheirArrowsSay) {
    ASSERT_NE(Open(), nullptr);
    bool lastArrowAtItsEdge = false;
    for (int level = 0; level <= Game_12::MAX_LEVEL; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        g->SetLevel(level);
        EXPECT_EQ(g->levelValue, Game_12::LEVELS[std::size_t(level)].arrows);
        // Odd levels carry arrows off the path ("D"); on even levels every arrow is on it ("S").
        EXPECT_EQ(g->type, level % 2 == 1 ? "D" : "S");
        ASSERT_EQ(int(g->arrows.size()), g->currentArrowSize);
        for (int board = 0; board < 200; ++board) {
            g->CreateQuestion();
            std::vector<int> crossed;
            // A walk that never leaves the board returns -1, which matches no gate, so a looping
            // path fails here too.
            ASSERT_EQ(WalkToExit(*g, &crossed), g->answerIndex);
            EXPECT_NE(g->answerIndex, g->startIndex);
            // Compared as sets, because neither the order of the cells nor a cell crossed twice
            // matters here.
            EXPECT_EQ(std::set<int>(crossed.begin(), crossed.end()),
                      std::set<int>(g->pathCells.begin(), g->pathCells.end()));
            ASSERT_EQ(int(g->arrowCells.size()), g->currentArrowSize);
            for (int a = 0; a < g->currentArrowSize; ++a) {
                const int cell = g->arrowCells[std::size_t(a)];
                const bool onPath = std::find(crossed.begin(), crossed.end(), cell) != crossed.end();
                // On-path arrows come first in the list. With 2 of 3 arrows matching, indices 0
                // and 1 must be crossed and index 2 must not.
                EXPECT_EQ(onPath, a < g->currentMatchSize) << "arrow " << a;
                engine::Node* arrow = g->arrows[std::size_t(a)].Get();
                EXPECT_TRUE(arrow->ActiveSelf());
                EXPECT_FLOAT_EQ(arrow->Rect().rotationZ, Game_12::ArrowRotation(g->arrowDirections[std::size_t(a)]));
                EXPECT_NEAR(arrow->WorldPosition().x, g->positions[std::size_t(cell)].x, 0.01);
                EXPECT_NEAR(arrow->WorldPosition().y, g->positions[std::size_t(cell)].y, 0.01);
            }
            // The last on-path arrow decides the exit. When it sits on the very edge it points to,
            // the walk leaves without crossing another cell.
            const int last = g->arrowCells[std::size_t(g->currentMatchSize - 1)];
            const int dir = g->arrowDirections[std::size_t(g->currentMatchSize - 1)];
            const int row = last / 3, column = last % 3;
            if ((dir == Game_12::Up && row == 0) || (dir == Game_12::Down && row == 2) ||
                (dir == Game_12::Left && column == 0) || (dir == Game_12::Right && column == 2))
                lastArrowAtItsEdge = true;
            EXPECT_EQ(g->question, std::to_string(Game_12::ClockNumber(g->startIndex)));
        }
    }
    // Gathered over all the boards: no single board has to show this case, but at least one must.
    EXPECT_TRUE(lastArrowAtItsEdge);
}

TEST_F(Game12Test, AnExamClimbsByTheWindowRuleAndEndsAtTheThreshold) {
    ASSERT_NE(Open(), nullptr);
    Game* game = Game::self;
    // Window 5 with 4 right raises the level; 4 wrong in a row end the run.
    const struct {
        // Each block is one window of five boards at a fixed level. RWRRR has 4 right, so it
        // climbs; RRRRR at level 4 stays there. In RWTWW the timeout counts as wrong, so W, T, W,
        // W are the four in a row that end the run.
        const char* play;
        int level;
    } blocks[] = {{"RRRRR", 0}, {"RWRRR", 1}, {"TRRRR", 2}, {"RRWRR", 3}, {"RRRRR", 4}, {"RWTWW", 4}};
    std::vector<JsonValue> expected;
    for (const auto& block : blocks) {
        SCOPED_TRACE(block.play);
        PlayScript(block.play, [&](char what) {
            EXPECT_EQ(g->level, block.level);
            expected.push_back(PlayOne(what));
            // The path is drawn in the answer's colour; the tapped gate is marked.
            EXPECT_EQ(g->currentColorIndex, what == 'R' ? 0 : 1);
            EXPECT_EQ(g->GetNode()->Find("Image_Select")->ActiveSelf(), what != 'T');
            // Without this wait the next pass would check the level while the judged board is
            // still on show.
            WaitForNext();
        });
    }
    EXPECT_TRUE(game->IsRunEnded());
    ASSERT_EQ(game->answerJSONs.size(), expected.size());
    // Comparing the dumped text also checks the order of the fields, so PlayOne has to write them
    // in the order the game does.
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(game->answerJSONs[i].dump(), expected[i].dump()) << i;
    EXPECT_EQ(Keys(game->answerJSONs[0]),
              "level,level_value,type,question,right,reaction,index,reaction_ms,average_ms,count,success");
    // This field holds the number of arrows, not the level: level 4 has three.
    EXPECT_EQ(expected.back()["level_value"], 3);
}

TEST_F(Game12Test, APathIsDrawnSegmentBySegmentInItsAnswersColour) {
    ASSERT_NE(Open(), nullptr);
    g->SetLevel(4);
    g->CreateQuestion();
    g->Prepare();
    // The checks below count on three arrows on the path, and so on four segments, 0 to 3.
    ASSERT_EQ(g->currentMatchSize, 3);
    const int gate = WrongGate();
    Tap(Gate(gate));
    // The segments run from the start gate through each arrow's cell to the exit gate.
    auto ends = [&](int i) {
        // The longer side tells the segment's direction, and its ends are the midpoints of the
        // short sides. A rect at (10, 20), 4 wide and 100 high, ends at (12, 20) and (12, 120),
        // with 4 as the line width.
        const engine::Rect r = g->lines[std::size_t(i)]->WorldRect();
        const bool vertical = r.h > r.w;
        EXPECT_FLOAT_EQ(vertical ? r.w : r.h, float(g->lineW)) << i;
        const engine::Vec2 c = r.Center();
        return vertical ? std::vector<engine::Vec2>{{c.x, r.y}, {c.x, r.y + r.h}}
                        : std::vector<engine::Vec2>{{r.x, c.y}, {r.x + r.w, c.y}};
    };
    // Either end may match, within half a unit on both axes, so the direction a segment was laid
    // in does not matter.
    auto touches = [&](int i, engine::Vec3 p) {
        for (engine::Vec2 e : ends(i))
            if (std::fabs(e.x - p.x) < 0.5f && std::fabs(e.y - p.y) < 0.5f) return true;
        return false;
    };
    EXPECT_TRUE(touches(0, Gate(g->startIndex)->WorldPosition()));
    for (int a = 0; a < 3; ++a) {
        const engine::Vec3 cell = g->positions[std::size_t(g->arrowCells[std::size_t(a)])];
        // Neighbouring segments meet at the arrow between them: arrow 0 joins segments 0 and 1.
        EXPECT_TRUE(touches(a, cell) && touches(a + 1, cell)) << "arrow " << a;
    }
    // Even after a wrong tap the path leads to the true exit, not to the tapped gate.
    EXPECT_TRUE(touches(3, Gate(g->answerIndex)->WorldPosition()));
    for (int i = 0; i < Game_12::SEGMENT_COUNT; ++i) {
        engine::Node* line = g->lines[std::size_t(i)].Get();
        EXPECT_TRUE(line->ActiveSelf());
        const engine::Color c = line->GetComponent<engine::Graphic>()->color;
        EXPECT_NEAR(c.r, 249.f / 255, 1e-4);
        EXPECT_NEAR(c.g, 83.f / 255, 1e-4);
    }
    harness.StepSeconds(0.15);
    EXPECT_TRUE(g->lines[0]->GetComponent<engine::Animation>()->IsPlaying() ||
                g->lines[0]->GetComponent<engine::Graphic>()->color.a > 0.5f);
    // The first segment is already appearing while the last has not begun, which shows that they
    // follow one another.
    EXPECT_FALSE(g->lines[3]->GetComponent<engine::Animation>()->IsPlaying());
    // The next board comes about 0.3 s + the clip + 1 s after the tap.
    const double from = Now();
    WaitForNext();
    // The 0.15 s stepped before `from` is added back, giving 0.3 + 0.25 + 1 = 1.55 s from the tap.
    EXPECT_NEAR(Now() - from + 0.15, 0.3 + 0.25 + 1, 0.1);
}

TEST_F(Game12Test, EachBoardHasOneRecordHoweverItEnds) {
    {
        SCOPED_TRACE("a tap after the timeout judges nothing and skips no board");
        ASSERT_NE(Open(), nullptr);
        Game* game = Game::self;
        const JsonValue timedOut = PlayOne('T');
        const int question = g->startIndex;
        Tap(Gate(g->answerIndex));
        // The gates are locked after the timeout, so Answer is also called directly to reach the
        // board's own handling of a second answer.
        g->Answer(g->answerIndex);
        ASSERT_EQ(game->GetAnswerSize(), 1);
        EXPECT_EQ(game->answerJSONs[0].dump(), timedOut.dump());
        EXPECT_EQ(g->startIndex, question);
        WaitForNext();
        ASSERT_TRUE(WaitForBoard());
        EXPECT_EQ(game->GetAnswerSize(), 1);
        EXPECT_EQ(game->rightCount, 0);
        EXPECT_EQ(game->wrongCount, 1);
    }
    // The timed-out case needs a longer run, since the answer limit must pass before the clock
    // ends.
    const struct {
        const char* name;
        char what; // how the last board is left before the clock runs out
        int second;
    } cases[] = {
        {"the clock ends while a tapped board's path is drawn", 'R', 3},
        {"the clock ends while a timed-out board's path is drawn", 'T', 11},
        {"the clock ends on an open board", 'O', 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GameData data = CatalogueRecord(INDEX);
        data.second = c.second;
        ASSERT_NE(Open(GameMode::Exam, data), nullptr);
        Game* game = Game::self;
        // Taken while the board is still open. It stands as the expected record only if nothing is
        // answered; otherwise PlayOne's record replaces it.
        JsonValue last = UnansweredRecord(BoardFields());
        if (c.what == 'O') {
            harness.StepSeconds(c.second + 1);
        } else {
            // Leaves at most 1.2 s of the three, less than the 1.55 s or so before a next board,
            // so the clock ends while the path is drawn.
            if (c.what == 'R') harness.StepSeconds(c.second - 1.2);
            last = PlayOne(c.what);
        }
        // The completion step after the end does nothing: no board, no second end.
        harness.StepSeconds(3);
        EXPECT_TRUE(game->IsRunEnded());
        ASSERT_EQ(game->GetAnswerSize(), 1);
        EXPECT_EQ(game->answerJSONs[0].dump(), last.dump());
        EXPECT_TRUE(g->IsAnswered() || c.what == 'O');
    }
}

// The second script has no right answer, yet must meet the same levels as the first.
TEST_F(Game12Test, PractiseIsThreeBoardsAtLevelsZeroTwoAndOneWhateverTheAnswers) {
    for (const char* play : {"RRR", "WTW"}) {
        SCOPED_TRACE(play);
        ASSERT_NE(Open(GameMode::Practise), nullptr);
        EXPECT_TRUE(Shown("Image_Practise"));
        EXPECT_FALSE(Shown("Text_Time"));
        const int levels[] = {0, 2, 1};
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(WaitForBoard());
            EXPECT_EQ(g->level, levels[i]);
            EXPECT_EQ(g->currentArrowSize, Game_12::LEVELS[std::size_t(levels[i])].arrows);
            PlayOne(play[i]);
            // Holds after the third board too: the prompt waits until its path has been drawn.
            EXPECT_FALSE(Shown("Panel_Practise"));
            WaitForNext();
        }
        // The exam restarts at level 0 with one arrow, and its first record has index 0 although
        // three practice boards were played.
        ExpectTheExamAfterThePrompt(1, [&] { return PlayOne('R'); });
    }
}

TEST_F(Game12Test, ScreenshotsInBothLanguages) {
    InBothLanguages(INDEX, [&](const GameData& data, const std::string& suffix, bool chinese) {
        ASSERT_NE(Open(GameMode::Practise, data), nullptr);
        harness.StepSeconds(0.5);
        Shot("game12", "practise" + suffix);
        ASSERT_NE(Open(GameMode::Exam, data), nullptr);
        // Ten right answers fill two windows of five, taking the level from 0 to 2.
        PlayScript("RRRRRRRRRR", [&](char what) {
            PlayOne(what);
            WaitForNext();
        });
        ASSERT_EQ(g->level, 2);
        harness.StepSeconds(0.5);
        Shot("game12", "exam" + suffix);
        Tap(Gate(WrongGate()));
        // Long enough for the path to show, and well short of the 1.55 s at which the next board
        // replaces it.
        harness.StepSeconds(0.6);
        Shot("game12", "path_wrong" + suffix);
        WaitForNext();
        harness.StepSeconds(0.5);
        Tap(Gate(g->answerIndex));
        harness.StepSeconds(0.6);
        Shot("game12", "path_right" + suffix);
        EXPECT_EQ(g->GetNode()->Find("Text_Hint")->GetComponent<engine::Text>()->text,
                  chinese ? "沿著箭頭走，點出路線離開的出口"
                          : "Follow the arrows and tap the gate where the path leaves");
    });
}

} // namespace
} // namespace gametest
