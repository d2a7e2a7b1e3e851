// Game 8: whole runs played by memorising the face-up pairs, pressing Start and opening the cards
// two at a time: right boards, mismatches and timeouts (also while memorising) through the window
// rule's climb to five pairs and the threshold's end, every record checked field by field, the
// clock's end during a board and during the pause after a failed one, the two-board practice, and
// screenshots in both languages.
#include "app/games/support/GameFixture.h"

#include "Language/LanguageInfo.h"
#include "Language/LanguageService.h"
#include "Scripts/Game/Game_8.h"
#include "testing/Screenshot.h"
#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/OpacityGroup.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace gametest {
namespace {

using engine::JsonValue;

/// Seconds a tapped card takes to turn (two clips), with a frame to spare.
constexpr double TURN = 0.3 + 2 * FRAME;

// Fixture for one open game at a time. A test calls Open, then plays boards with PlayOne, which
// reads the board's pairs, limit and level before touching anything, plays it, and compares the
// saved record with the one it builds itself. Tests needing a state PlayOne doesn't reach, such as
// practice boards or a clock running out mid-board, drive PressStart, Pairs and OpenCard directly.
class Game8Test : public GameTest {
protected:
    void TearDown() override { GameTest::TearDown(); }

    // A negative second keeps the catalogue's own run length; Record(8) makes the run's clock
    // eight seconds, so a test can reach its end quickly.
    static GameData Record(int second = -1, const std::string& language = "zh-TW") {
        GameData data = CatalogueRecord(7, language);
        if (second >= 0) data.second = second;
        return data;
    }

    // Resets records because a new run numbers its records from 0 again. The result can be null,
    // so callers assert on it before using g.
    Game_8* Open(const GameData& data, GameMode mode = GameMode::Exam) {
        records = 0;
        g = OpenGame<Game_8>(data, mode);
        // The screen takes taps once it has faded in.
        if (g) harness.StepSeconds(0.5);
        return g;
    }

    // The assertion leaves only this helper on failure; the calling test carries on.
    void UseLanguage(const std::string& language) {
        ASSERT_TRUE(Lang::Instance()->LoadAsset(language));
        LanguageService::Instance().SetLanguage(LanguageInfo(language));
    }

    engine::Button* ButtonOf(int card) const { return g->cards[std::size_t(card)]->GetComponent<engine::Button>(); }

    /// Presses Start and steps until every card lies face down and takes taps.
    void PressStart() {
        Tap("Button_Start");
        WaitFaceDown();
    }
    // Also used by PlayOne, which taps Start itself to learn the exact moment of the press.
    void WaitFaceDown() {
        ASSERT_TRUE(g->isRunning);
        ASSERT_TRUE(harness.StepUntil(
            [&] {
                // Only the first currentCardSize cards belong to the board; the rest are inactive
                // and are left out of both loops.
                for (int c = 0; c < g->currentCardSize; ++c)
                    if (!ButtonOf(c)->interactable) return false;
                return true;
            },
            100));
        // A card lying face down shows sprites[0], whatever its pair, so this proves that the turn
        // has finished and no face is left visible.
        for (int c = 0; c < g->currentCardSize; ++c)
            EXPECT_EQ(g->cards[std::size_t(c)]->GetComponent<engine::Image>()->sprite, g->sprites[0]) << c;
    }

    void OpenCard(int card) {
        // Steps past the whole turn, so the next tap meets a card that has settled and a second
        // card has been judged by the time this returns.
        Tap(g->cards[std::size_t(card)].Get());
        harness.StepSeconds(TURN);
    }

    /// The board's pairs, by first card.
    std::vector<std::pair<int, int>> Pairs() const {
        // Compares each card with the later ones only, so a pair appears once with its smaller
        // index first. It relies on each text being dealt exactly twice: three equal texts would
        // give three pairs, which PlayOne's size check would catch.
        std::vector<std::pair<int, int>> pairs;
        const auto& t = g->questionTexts;
        for (int a = 0; a < int(t.size()); ++a)
            for (int b = a + 1; b < int(t.size()); ++b)
                if (t[std::size_t(a)] == t[std::size_t(b)]) pairs.push_back({a, b});
        return pairs;
    }

    // Cards are counted from 1 in records: cards 0 and 3 give "14". On a ten-card board the last
    // card adds two digits, so cards 0 and 9 give "110".
    static std::string Attempt(int a, int b) { return std::to_string(a + 1) + std::to_string(b + 1); }

    /// Plays one board: R every pair found, W the first pair found and then a mismatch, X a
    /// mismatch at once, T nothing after Start until the limit, S nothing at all (the limit runs
    /// out while memorising). Returns the record it must leave.
    JsonValue PlayOne(char what) {
        Game* game = Game::self;
        const int level = g->level, pairs = g->currentCardSize / 2;
        // Copied before the first tap, because a finished board is replaced by the next one and
        // its texts are then gone.
        const auto board = Pairs();
        EXPECT_EQ(int(board.size()), pairs);
        std::string question;
        // Rebuilds the question code from the texts: pairs (0,3), (1,4) and (2,5) give "14,25,36".
        for (const auto& [a, b] : board) question += (question.empty() ? "" : ",") + Attempt(a, b);
        EXPECT_EQ(g->question, question);
        // The limit grows with the level: 24 s at level 0, 30 s at level 1 and 36 s at level 2.
        EXPECT_FLOAT_EQ(game->currentGameData.reaction, 6.f * float(4 + level));
        // rememberTime has two meanings. Until Start is pressed it holds the time of the deal;
        // after the press it holds the milliseconds spent memorising, which is how it is read
        // below.
        const double dealt = g->rememberTime;
        const std::size_t saved = game->answerJSONs.size();

        // Entry k holds the number of the attempt that found pair k, and -1 stands for a pair not
        // found.
        std::vector<int> counts(Game_8::COUNT_FIELDS, -1);
        std::string reaction;
        int rememberMs = 0;
        if (what != 'S') {
            // Memorises for 0.25, 0.5 or 0.75 s in turn, so that a constant remember_ms could not
            // pass on every board.
            harness.StepSeconds(0.25 * (1 + records % 3));
            const double pressed = Tap("Button_Start");
            rememberMs = int(g->rememberTime);
            EXPECT_NEAR(rememberMs, (pressed - dealt) * 1000, FRAME * 1000);
            WaitFaceDown();
        }
        // Start does not restart this time: it is still the deal, so the memorising counts towards
        // the limit and the reaction time.
        const double start = game->QuestionStartTime();
        auto attempt = [&](int a, int b) {
            OpenCard(a);
            OpenCard(b);
            reaction += (reaction.empty() ? "" : ",") + Attempt(a, b);
        };
        if (what == 'R')
            for (int k = 0; k < pairs; ++k) {
                attempt(board[std::size_t(k)].first, board[std::size_t(k)].second);
                counts[std::size_t(k)] = k + 1;
                // The last pair completes the board and brings the next deal, so its cards can no
                // longer be checked for having faded.
                if (k + 1 < pairs) {
                    // A found pair fades away and takes no more taps.
                    harness.StepSeconds(0.3);
                    for (int c : {board[std::size_t(k)].first, board[std::size_t(k)].second}) {
                        EXPECT_EQ(g->cards[std::size_t(c)]->GetComponent<engine::OpacityGroup>()->alpha, 0.f);
                        EXPECT_FALSE(ButtonOf(c)->interactable);
                    }
                }
            }
        // The mismatch takes the first cards of the second and third pairs, so this play needs
        // three pairs or more. On "14,25,36" it opens 1, 4, 2, 3 and must leave the reaction
        // "14,23" with count_1 at 1 and the other counts at -1.
        if (what == 'W') {
            attempt(board[0].first, board[0].second);
            counts[0] = 1;
            attempt(board[1].first, board[2].first);
        }
        // On "14,25,36" this opens cards 1 and 5, leaving the reaction "15" and no pair found.
        if (what == 'X') attempt(board[0].first, board[1].second);
        // Stops on the frame that saves the record, so Now() below is the judging time. The run's
        // end is a second way out in case nothing is saved.
        harness.StepUntil([&] { return game->answerJSONs.size() > saved || game->IsRunEnded(); }, 64 * 40);
        // Start was never pressed, so the whole time from the deal to the limit counts as
        // memorising.
        if (what == 'S') rememberMs = int(std::floor((Now() - dealt) * 1000));
        if (what == 'T' || what == 'S') {
            EXPECT_NEAR(Now() - start, 6.0 * (4 + level), 2 * FRAME);
        }
        const bool success = what == 'R';
        JsonValue record = {{"level", level},       {"level_value", pairs}, {"type", ""},
                            {"question", question}, {"reaction", reaction}, {"remember_ms", rememberMs}};
        for (int k = 0; k < Game_8::COUNT_FIELDS; ++k)
            record["count_" + std::to_string(k + 1)] = counts[std::size_t(k)];
        record["index"] = records++;
        // The reaction time runs from the deal to the judging frame.
        EXPECT_GT(game->answerJSONs.size(), saved);
        // The check above does not stop the function, so an unsaved record falls back to an empty
        // object instead of an index past the end.
        const JsonValue actual = game->answerJSONs.size() > saved ? game->answerJSONs[saved] : JsonValue::object();
        const int ms = engine::JsonInt(actual, "reaction_ms", -1);
        EXPECT_NEAR(ms, (Now() - start) * 1000, 2 * FRAME * 1000 + 1);
        // One more than the number of commas is the number of attempts: "14,23" has two, so 3001
        // ms gives an average of 1500 by integer division. No attempts gives 0 and avoids dividing
        // by zero.
        const int parts = reaction.empty() ? 0 : int(std::count(reaction.begin(), reaction.end(), ',')) + 1;
        // The time has just been checked within its tolerance, so the actual value is copied in;
        // the exact text comparison below would otherwise fail on a single frame's difference.
        record["reaction_ms"] = ms;
        record["average_ms"] = parts > 0 ? ms / parts : 0;
        record["count"] = success ? 1 : 0;
        record["success"] = success;
        // Copied for the same reason, but only when Start was not pressed. For the other plays
        // remember_ms must match exactly.
        if (what == 'S') record["remember_ms"] = engine::JsonInt(actual, "remember_ms", -1);
        EXPECT_NEAR(engine::JsonInt(actual, "remember_ms", -1), rememberMs, FRAME * 1000 + 1);
        // Comparing the whole text also catches a field that is missing, extra or of another type.
        EXPECT_EQ(actual.dump(), record.dump());
        // A right board needs no such wait, since the next is already dealt when its record is
        // saved. Without the step here, the next call would read the failed board again.
        if (!success && !game->IsRunEnded()) {
            // The failed board pauses before the next is dealt.
            EXPECT_FALSE(g->IsRemembering());
            harness.StepSeconds(Game_8::WRONG_PAUSE_SECONDS + FRAME);
        }
        return record;
    }

    void Screenshot(const std::string& name) {
        const auto dir = std::filesystem::path(TRAIN_BIN_DIR) / ".." / "screenshots" / "game8";
        ASSERT_TRUE(engine::SaveScreenshot(harness.GetEngine(), dir / (name + ".png")));
    }

    // Points at the game opened last; each Open replaces it, so anything needed from the earlier
    // game must be copied first.
    Game_8* g = nullptr;
    // The index expected in the next record, which is also the number of boards PlayOne has played
    // in this run.
    int records = 0;
};

// In the second case x lies on cards 1 and 2, y on 3 and 6, z on 4 and 5. The pair "36" comes
// before "45" because only the first card decides the order.
TEST_F(Game8Test, QuestionCodeListsEachPairSmallerCardFirstInTheOrderOfItsFirstCard) {
    EXPECT_EQ(Game_8::QuestionCode({"a", "b", "c", "a", "b", "c"}), "14,25,36");
    EXPECT_EQ(Game_8::QuestionCode({"x", "x", "y", "z", "z", "y"}), "12,36,45");
    EXPECT_EQ(Game_8::QuestionCode({"a", "b", "b", "a"}), "14,23");
}

// Each string holds the boards played at one level. In "RWRR" the W breaks the streak, so two more
// right boards are needed to climb. In "RXSRWXT" the R after two failures clears them, and only W,
// X and T in a row end the run. The 900-second clock stays out of the way.
TEST_F(Game8Test, TwoRightBoardsInARowRaiseTheLevelToFivePairsAndThreeFailedBoardsEndTheRun) {
    ASSERT_NE(Open(Record(900)), nullptr);
    Game* game = Game::self;
    EXPECT_EQ(g->texts.size(), 8u);
    const struct {
        const char* play;
        int cards;
        float startY;
    } levels[] = {{"RWRR", 6, 0}, {"TRR", 8, -50}, {"RXSRWXT", 10, -150}};
    // Taken at three pairs as the base; larger boards move the button down by 50 and 150 from
    // here.
    const float startY = g->GetNode()->Find("Button_Start")->Rect().anchoredPosition.y;
    for (int lv = 0; lv < 3; ++lv) {
        SCOPED_TRACE("level " + std::to_string(lv));
        EXPECT_EQ(g->level, lv);
        EXPECT_EQ(g->currentCardSize, levels[lv].cards);
        EXPECT_EQ(g->levelValue, levels[lv].cards / 2);
        EXPECT_FLOAT_EQ(g->GetNode()->Find("Button_Start")->Rect().anchoredPosition.y, startY + levels[lv].startY);
        for (int c = 0; c < Game_8::CARD_COUNT; ++c)
            EXPECT_EQ(g->cards[std::size_t(c)]->ActiveSelf(), c < levels[lv].cards) << c;
        for (char what : std::string(levels[lv].play)) {
            SCOPED_TRACE(std::string("board ") + what);
            ASSERT_FALSE(game->IsRunEnded());
            PlayOne(what);
            // A fatal assertion inside a helper returns only from that helper, so the test has to
            // stop itself here.
            ASSERT_FALSE(::testing::Test::HasFatalFailure());
        }
    }
    // Five pairs is the top; the third failed board in a row ("WXT") ended the run.
    EXPECT_TRUE(game->IsRunEnded());
    EXPECT_EQ(g->level, 2);
    EXPECT_EQ(game->GetAnswerSize(), records);
}

// The eight-second clock runs out well before the first level's 24-second limit, so the open board
// is cut off by the clock and not judged as a timeout.
TEST_F(Game8Test, TheClockSavesAnOpenBoardOnly) {
    const struct {
        const char* name;
        bool rightBoardFirst;
        bool started; // Start pressed on the open board, and one pair found
        int records;
    } cases[] = {
        {"while memorising", false, false, 1},
        {"with a pair found", false, true, 1},
        {"after a right board", true, false, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(Open(Record(8)), nullptr);
        Game* game = Game::self;
        if (c.rightBoardFirst) PlayOne('R');
        // Read after the optional right board, so it belongs to the board that is open when the
        // clock ends.
        const std::string question = g->question;
        int rememberMs = 0;
        std::string reaction;
        if (c.started) {
            harness.StepSeconds(0.5);
            PressStart();
            rememberMs = int(g->rememberTime);
            const auto pair = Pairs()[0];
            OpenCard(pair.first);
            OpenCard(pair.second);
            reaction = Attempt(pair.first, pair.second);
        }
        ASSERT_TRUE(harness.StepUntil([&] { return game->IsRunEnded(); }, 64 * 10));
        ASSERT_EQ(game->GetAnswerSize(), c.records);
        const JsonValue& record = game->answerJSONs.back();
        EXPECT_EQ(record["question"], question);
        EXPECT_EQ(record["reaction"], reaction);
        // Stays 0 when Start was not pressed, unlike a board whose own limit runs out while
        // memorising, which records the time spent.
        EXPECT_EQ(record["remember_ms"], rememberMs);
        EXPECT_EQ(record["count_1"], c.started ? 1 : -1);
        EXPECT_EQ(record["count_2"], -1);
        // A board cut off by the clock counts as neither right nor failed, so count is -1 where a
        // failed board has 0.
        EXPECT_EQ(record["count"], -1);
        EXPECT_EQ(record["success"], false);
    }
}

TEST_F(Game8Test, AnEndInThePauseAfterAFailedBoardSavesNoOtherRecord) {
    ASSERT_NE(Open(Record(6)), nullptr);
    Game* game = Game::self;
    PressStart();
    const auto board = Pairs();
    OpenCard(board[0].first);
    // The mismatch comes in the clock's last second, so the run ends within the pause after it.
    ASSERT_TRUE(harness.StepUntil([&] { return game->gameTime == 0; }, 64 * 10));
    harness.StepSeconds(0.4);
    // Tapped without OpenCard's fixed wait, so that the loop below stops on the very frame that
    // judges the mismatch, before the run ends.
    Tap(g->cards[std::size_t(board[1].first)].Get());
    ASSERT_TRUE(harness.StepUntil([&] { return game->GetAnswerSize() > 0; }, 64));
    EXPECT_FALSE(game->IsRunEnded());
    ASSERT_TRUE(harness.StepUntil([&] { return game->IsRunEnded(); }, 64));
    ASSERT_EQ(game->GetAnswerSize(), 1);
    EXPECT_EQ(game->answerJSONs[0]["reaction"], Attempt(board[0].first, board[1].first));
    EXPECT_EQ(game->answerJSONs[0]["count"], 0);
}

// The three scripts show that a failed board uses up one of the two practice boards just as a
// right one does. PlayOne can't serve here, as it expects an exam limit and a saved record.
TEST_F(Game8Test, PractiseIsTwoBoardsOfTwoPairsWithoutALimitThenTheExamStartsAtThreePairs) {
    for (const char* play : {"RR", "XR", "RX"}) {
        SCOPED_TRACE(play);
        ASSERT_NE(Open(Record(), GameMode::Practise), nullptr);
        Game* game = Game::self;
        EXPECT_TRUE(Shown("Image_Practise"));
        for (char what : std::string(play)) {
            EXPECT_EQ(g->currentCardSize, Game_8::PRACTISE_CARDS);
            EXPECT_EQ(game->currentGameData.reaction, 0);
            for (int c = 0; c < Game_8::CARD_COUNT; ++c)
                EXPECT_EQ(g->cards[std::size_t(c)]->ActiveSelf(), c < Game_8::PRACTISE_CARDS) << c;
            // Without a limit a board waits for the player.
            harness.StepSeconds(30);
            ASSERT_TRUE(g->IsRemembering());
            PressStart();
            const auto board = Pairs();
            if (what == 'R')
                for (const auto& [a, b] : board) {
                    OpenCard(a);
                    OpenCard(b);
                }
            else {
                OpenCard(board[0].first);
                OpenCard(board[1].first);
            }
            // After a failed board the next starts with no card open, after the pause.
            harness.StepSeconds(Game_8::WRONG_PAUSE_SECONDS + FRAME);
            EXPECT_EQ(g->currentCardIndex, -1);
        }
        EXPECT_FALSE(g->GetNode()->ActiveSelf());
        ASSERT_TRUE(Shown("Panel_Practise/Card/Button_Start"));
        StartExamFromPrompt(g->GetNode());
        EXPECT_EQ(Game::mode, GameMode::Exam);
        EXPECT_EQ(game->GetAnswerSize(), 0);
        harness.StepSeconds(0.2);
        // PlayOne expects this index in the next record, and the exam's numbering starts at 0.
        records = 0;
        EXPECT_EQ(g->level, 0);
        const JsonValue record = PlayOne('R');
        EXPECT_EQ(record["level_value"], 3);
    }
}

TEST_F(Game8Test, ScreensInBothLanguagesInPracticeAndMidExam) {
    for (const char* language : {"Chinese", "English"}) {
        SCOPED_TRACE(language);
        UseLanguage(language);
        const std::string lang = std::string(language) == "English" ? "en" : "zh-TW";
        ASSERT_NE(Open(Record(-1, lang), GameMode::Practise), nullptr);
        Screenshot(std::string("practice_") + language + "_memorising");
        // Read now because the next Open replaces the practice game.
        const std::string remember = g->GetNode()->Find("Text_Remember")->GetComponent<engine::Text>()->text;

        ASSERT_NE(Open(Record(-1, lang)), nullptr);
        // Two right boards in a row climb to four pairs, so the exam pictures show eight cards.
        PlayOne('R');
        PlayOne('R');
        ASSERT_EQ(g->currentCardSize, 8);
        Screenshot(std::string("exam_") + language + "_memorising");
        harness.StepSeconds(0.5);
        PressStart();
        const auto board = Pairs();
        OpenCard(board[0].first);
        OpenCard(board[0].second);
        harness.StepSeconds(0.1); // the found pair fading away
        // Leaves a single card face up, so the picture shows a found pair fading and a half-made
        // attempt together.
        OpenCard(board[1].first);
        Screenshot(std::string("exam_") + language + "_finding");
        const std::string find = g->GetNode()->Find("Text_Find")->GetComponent<engine::Text>()->text;
        EXPECT_FALSE(g->GetNode()->Find("Text_Remember")->ActiveSelf());
        if (lang == "en") {
            EXPECT_EQ(remember, "Remember where each pair is, then press Start");
            EXPECT_EQ(find, "Turn two cards at a time and find every pair");
        } else {
            EXPECT_EQ(remember, "記住每對圖案的位置，再按開始");
            EXPECT_EQ(find, "一次翻開兩張，找出所有相同的一對");
        }
    }
}

} // namespace
} // namespace gametest
