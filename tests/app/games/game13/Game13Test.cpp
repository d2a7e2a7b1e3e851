// Game 13: the board memorised and answered from memory: what each phase shows, a whole exam with
// right, wrong and timed-out boards through its count-rule levels to the threshold's end with every
// record field by field ("remember_ms" among them), the ways a run ends mid-board, the one-board
// practice, and screenshots in both languages.
#include "app/games/game12/ArrowPathTest.h"

#include "Scripts/Game/Game_13.h"
#include "ui/Text.h"

namespace gametest {
namespace {

using engine::JsonValue;

constexpr int INDEX = 12;

class Game13Test : public ArrowPathTest {
protected:
    Game_13* Open(GameMode mode = GameMode::Exam, const GameData& data = CatalogueRecord(INDEX)) {
        g = OpenBoard<Game_13>(data, mode);
        return g;
    }

    /// Game time of the frame that made the board: one before the first present that shows its
    /// fading-in arrows, and known once that present is past.
    double BoardMadeAt() const { return Game::self->QuestionStartTime() - FRAME; }

    bool Remembering() const { return g->GetNode()->Find("Button_Start")->ActiveSelf(); }

    /// Memorises the board for `seconds`, presses Start and plays it (see ArrowPathTest::PlayOne);
    /// the record carries the memorising time.
    JsonValue PlayOne(char what, double seconds = 0.5) {
        EXPECT_TRUE(WaitForBoard());
        EXPECT_TRUE(Remembering());
        harness.StepSeconds(seconds);
        const double shown = BoardMadeAt();
        Tap("Button_Start");
        const int remember = int(std::floor((Now() - shown) * 1000 + 1e-3));
        EXPECT_FALSE(Remembering());
        JsonValue played = ArrowPathTest::PlayOne(what);
        JsonValue record = JsonValue::object();
        for (const auto& [key, value] : played.items()) {
            record[key] = value;
            if (key == "reaction") record["remember_ms"] = remember;
        }
        return record;
    }
    Game_13* g = nullptr;
};

TEST_F(Game13Test, TheArrowsAreShownWhileMemorisingAndHiddenWhileAnswering) {
    ASSERT_NE(Open(), nullptr);
    ASSERT_TRUE(WaitForBoard());
    // Memorising: the arrows, every gate shown but locked, no start arrow.
    EXPECT_TRUE(Remembering());
    EXPECT_TRUE(AllGatesLocked());
    EXPECT_TRUE(Gate(g->startIndex)->ActiveSelf());
    for (const engine::NodeRef& start : g->startArrows) EXPECT_FALSE(start->ActiveSelf());
    for (const engine::NodeRef& arrow : g->arrows) EXPECT_TRUE(arrow->ActiveSelf());
    harness.StepSeconds(1);
    const double shown = BoardMadeAt();
    Tap("Button_Start");
    // Answering: the arrows gone, the start gate marked, the other gates open.
    EXPECT_FALSE(Remembering());
    for (const engine::NodeRef& arrow : g->arrows) EXPECT_FALSE(arrow->ActiveSelf());
    EXPECT_FALSE(Gate(g->startIndex)->ActiveSelf());
    EXPECT_TRUE(g->startArrows[std::size_t(g->startIndex / 3)]->ActiveSelf());
    EXPECT_TRUE(GateOpen(g->answerIndex));
    EXPECT_EQ(g->rememberTime, std::floor((Now() - shown) * 1000 + 1e-3));
    // Answered: the path with its own arrows, not the distractor.
    Tap(Gate(WrongGate()));
    for (int a = 0; a < int(g->arrows.size()); ++a)
        EXPECT_EQ(g->arrows[std::size_t(a)]->ActiveSelf(), a < g->currentMatchSize) << a;
}

TEST_F(Game13Test, AnExamClimbsEveryThreeRightAnswersAndEndsAtTheThreshold) {
    GameData data = CatalogueRecord(INDEX);
    data.reaction = 5; // the catalogue has no limit; one here shows a timed-out board
    ASSERT_NE(Open(GameMode::Exam, data), nullptr);
    Game* game = Game::self;
    EXPECT_EQ(g->levelCondition, 3);
    const struct {
        const char* play;
        int level, arrows;
    } blocks[] = {{"RWR", 0, 2}, {"R", 0, 2}, {"RTRR", 1, 3}, {"RRWTWW", 2, 3}};
    std::vector<JsonValue> expected;
    std::set<int> onPath[4];
    for (const auto& block : blocks) {
        SCOPED_TRACE(block.play);
        PlayScript(block.play, [&](char what) {
            ASSERT_TRUE(WaitForBoard());
            EXPECT_EQ(g->level, block.level);
            EXPECT_EQ(g->currentArrowSize, block.arrows);
            onPath[g->currentArrowSize].insert(g->currentMatchSize);
            // A timed-out board: Start pressed, then the limit runs out from the board's start.
            expected.push_back(PlayOne(what, what == 'T' ? 1 : 0.5));
            WaitForNext();
        });
    }
    EXPECT_TRUE(game->IsRunEnded());
    ASSERT_EQ(game->answerJSONs.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(game->answerJSONs[i].dump(), expected[i].dump()) << i;
    EXPECT_EQ(Keys(game->answerJSONs[0]),
              "level,level_value,type,question,right,reaction,remember_ms,index,reaction_ms,average_ms,count,success");
    EXPECT_TRUE(onPath[2].count(1) || onPath[2].count(2));
    for (int n : onPath[3]) EXPECT_TRUE(n == 2 || n == 3);
}

TEST_F(Game13Test, OnPathArrowsAreDrawnPerBoard) {
    ASSERT_NE(Open(), nullptr);
    for (int level : {0, 1, 2}) {
        g->SetLevel(level);
        std::set<int> seen;
        for (int board = 0; board < 60; ++board) {
            g->CreateQuestion();
            seen.insert(g->currentMatchSize);
            EXPECT_EQ(WalkToExit(*g), g->answerIndex);
            EXPECT_EQ(g->type, g->currentMatchSize == g->currentArrowSize ? "S" : "D");
            EXPECT_EQ(g->levelValue, level == 0 ? 2 : 3);
        }
        EXPECT_EQ(seen, (level == 0 ? std::set<int>{1, 2} : std::set<int>{2, 3})) << level;
    }
}

TEST_F(Game13Test, ARunEndingMidBoardSavesItOnceWithItsMemorisingTime) {
    const struct {
        const char* name;
        bool pressStart;
    } cases[] = {{"still memorising", false}, {"after Start, before the tap", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GameData data = CatalogueRecord(INDEX);
        data.second = 3;
        ASSERT_NE(Open(GameMode::Exam, data), nullptr);
        Game* game = Game::self;
        ASSERT_TRUE(WaitForBoard());
        JsonValue expected = BoardFields();
        harness.StepSeconds(1.5);
        const double shown = BoardMadeAt();
        int remember = 0;
        if (c.pressStart) {
            Tap("Button_Start");
            remember = int(std::floor((Now() - shown) * 1000 + 1e-3));
        }
        harness.StepSeconds(3);
        EXPECT_TRUE(game->IsRunEnded());
        expected["remember_ms"] = remember;
        expected = UnansweredRecord(expected);
        ASSERT_EQ(game->GetAnswerSize(), 1);
        EXPECT_EQ(game->answerJSONs[0].dump(), expected.dump());
    }
}

TEST_F(Game13Test, ALevelCountOfZeroNeverRaisesTheLevel) {
    GameData data = CatalogueRecord(INDEX);
    data.level = 0;
    ASSERT_NE(Open(GameMode::Exam, data), nullptr);
    PlayScript("RRRRRR", [&](char what) {
        PlayOne(what);
        WaitForNext();
        EXPECT_EQ(g->level, 0);
    });
}

TEST_F(Game13Test, PractiseIsOneBoardWithoutTheClockThenTheExam) {
    ASSERT_NE(Open(GameMode::Practise), nullptr);
    Game* game = Game::self;
    EXPECT_TRUE(Shown("Image_Practise"));
    EXPECT_FALSE(Shown("Text_Time"));
    harness.StepSeconds(130); // memorising as long as the player likes: the exam clock is not running
    EXPECT_FALSE(game->IsRunEnded());
    PlayOne('W');
    WaitForNext();
    ExpectTheExamAfterThePrompt(2, [&] {
        EXPECT_TRUE(Remembering());
        return PlayOne('R');
    });
}

TEST_F(Game13Test, ScreenshotsInBothLanguages) {
    InBothLanguages(INDEX, [&](const GameData& data, const std::string& suffix, bool chinese) {
        ASSERT_NE(Open(GameMode::Practise, data), nullptr);
        harness.StepSeconds(0.5);
        Shot("game13", "practise" + suffix);
        ASSERT_NE(Open(GameMode::Exam, data), nullptr);
        PlayScript("RRR", [&](char what) {
            PlayOne(what);
            WaitForNext();
        });
        ASSERT_EQ(g->level, 1);
        harness.StepSeconds(0.5);
        Shot("game13", "memorise" + suffix);
        Tap("Button_Start");
        harness.StepSeconds(0.3);
        Shot("game13", "answer" + suffix);
        Tap(Gate(g->answerIndex));
        harness.StepSeconds(0.6);
        Shot("game13", "path" + suffix);
        EXPECT_EQ(g->GetNode()->Find("Text_Hint")->GetComponent<engine::Text>()->text,
                  chinese ? "記住箭頭後按開始，再點出路線的出口"
                          : "Memorize the arrows, press Start, then tap the exit gate");
    });
}

} // namespace
} // namespace gametest
