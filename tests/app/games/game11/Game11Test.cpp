// Game 11: the counts of each level (strict majority, bounded draws), the colour table and its
// refusals, whole exams played by tapping cells (right at once, after wrong taps) through every
// level change to the clock's end, every record checked field by field; screenshots in both
// languages.
#include "app/games/support/GameFixture.h"
#include "app/games/support/ExpectRecords.h"
#include "app/games/support/GameShots.h"

#include "Scripts/Game/Game_11.h"
#include "core/Log.h"
#include "core/JsonColor.h"
#include "ui/Graphic.h"
#include "ui/GridLayoutGroup.h"

#include <algorithm>
#include <numeric>
#include <set>
#include <string>
#include <vector>

namespace gametest {
namespace {

using engine::JsonValue;

constexpr int GAME_INDEX = 10;

TEST(Game11Counts, EachLevelDrawsAStrictMajorityWithinItsBounds) {
    // The bounds decide the splits. Level 0 shares 9 cells between two colours with at least 3
    // each, so only 5+4 and 6+3 fit; level 2 shares 16 with at least 6 each, and 8+8 is out
    // because it ties.
    const struct {
        int level;
        int min;
        std::set<std::vector<int>> only; // when the level allows only these
    } cases[] = {{0, 3, {{5, 4}, {6, 3}}}, {1, 1, {}}, {2, 6, {{9, 7}, {10, 6}}}, {3, 3, {}}};
    engine::Rng rng(7);
    for (const auto& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level));
        const Game_11::LevelRow& row = Game_11::LEVELS[std::size_t(c.level)];
        ASSERT_EQ(Game_11::MinSize(row.cells, row.colors, row.max), c.min);
        std::set<std::vector<int>> seen;
        // Enough draws for both splits of a two-colour level to turn up: seen has to equal only,
        // so a split that never comes fails as surely as a forbidden one.
        for (int i = 0; i < 3000; ++i) {
            const std::vector<int> sizes = Game_11::DrawSizes(rng, row.cells, row.colors, row.max, c.min);
            ASSERT_EQ(int(sizes.size()), row.colors);
            ASSERT_EQ(std::accumulate(sizes.begin(), sizes.end(), 0), row.cells);
            for (std::size_t k = 0; k < sizes.size(); ++k) {
                ASSERT_LE(sizes[k], row.max);
                ASSERT_GE(sizes[k], 1);
                if (k > 0) { // all differ: the majority is unique
                    ASSERT_LT(sizes[k], sizes[k - 1]);
                }
            }
            seen.insert(sizes);
        }
        if (!c.only.empty()) {
            EXPECT_EQ(seen, c.only);
        }
    }
}

TEST(Game11Counts, BoundsNoColouringMeetsEndWithAStrictMajority) {
    // Three different counts of at most 3 cannot cover 9 cells.
    engine::Rng rng(1);
    // The most that three such counts can cover is 3 + 2 + 1 = 6. DrawSizes has to give up the
    // limit of 3 rather than search forever, as three falling counts that sum to 9 start at 4 or
    // more.
    const std::vector<int> sizes = Game_11::DrawSizes(rng, 9, 3, 3, 1);
    ASSERT_EQ(sizes.size(), 3u);
    EXPECT_EQ(std::accumulate(sizes.begin(), sizes.end(), 0), 9);
    EXPECT_GT(sizes[0], sizes[1]);
    EXPECT_GT(sizes[1], sizes[2]);
}

TEST(Game11Colors, ARecordWithoutThreeDistinctReadableColoursGetsTheDefaults) {
    // Dereferences without a check, so it may be given only readable colours. The last loop calls
    // it on a case's own colours only when the table should hold them.
    const auto hex = [](const char* h) { return *engine::ParseColor(std::string_view(h)); };
    const std::array<engine::Color, 3> defaults = {hex("#F46464"), hex("#2F98D6"), hex("#31B478")};
    // Missing or too few colours fall back to the defaults silently; three that cannot all be read
    // or told apart also warn. "#2F98D6" and "#2f98d6" are one colour, as hex digits ignore case.
    const struct {
        const char* name;
        std::optional<std::vector<std::string>> colors;
        bool own;
        bool warns;
    } cases[] = {
        {"none", std::nullopt, false, false},
        {"two", std::vector<std::string>{"#F46464", "#F2C53D"}, false, false},
        {"three", std::vector<std::string>{"#F46464", "#F2C53D", "#2F98D6"}, true, false},
        {"a fourth is ignored", std::vector<std::string>{"#F46464", "#F2C53D", "#2F98D6", "#F2C53D"}, true, false},
        {"two alike", std::vector<std::string>{"#F46464", "#2F98D6", "#2f98d6"}, false, true},
        {"unreadable", std::vector<std::string>{"#F46464", "blue-ish", "#2F98D6"}, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int warnings = 0;
        const int token =
            engine::Log::Subscribe([&](const std::string& text, const std::string&, engine::LogKind kind) {
                if (kind == engine::LogKind::Warning && text.find("Game_11") != std::string::npos) ++warnings;
            });
        const auto table = Game_11::BuildColorTable(c.colors);
        // The callback refers to warnings, a local of this pass, so it has to be removed before
        // the pass ends.
        engine::Log::Unsubscribe(token);
        EXPECT_EQ(warnings, c.warns ? 1 : 0);
        for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(table[i], c.own ? hex((*c.colors)[i].c_str()) : defaults[i]) << i;
    }
}

class Game11Test : public GameTest {
protected:
    Game_11* Open(const GameData& data) {
        records = 0;
        g = OpenGame<Game_11>(data);
        // The screen takes no taps while it fades in.
        if (g) harness.StepSeconds(0.2);
        return g;
    }

    /// The first cell in play of colour index `color` (the majority when `majority`), or -1.
    int CellOf(bool majority) const {
        // True looks for a cell of the answer's colour, false for a cell of any other; the scan
        // returns the lowest such cell.
        for (int i = 0; i < g->currentCardSize; ++i)
            if ((g->questionColorIndexs[std::size_t(i)] == g->answerColorIndex) == majority) return i;
        return -1;
    }

    /// Checks the shown colouring against the question's codes.
    void ExpectColouring() {
        // type and question list the colours in play from rarest to most common. Four cells of
        // colour 0 and five of colour 2 give type "45" and question colorCodes[0] followed by
        // colorCodes[2]; colour 1 has count 0 and is left out. The counts in play all differ, so
        // the order is fixed and the last letter belongs to the majority.
        std::vector<int> counts(3, 0);
        for (int i = 0; i < g->currentCardSize; ++i) ++counts[std::size_t(g->questionColorIndexs[std::size_t(i)])];
        std::string type, question;
        std::vector<int> order = {0, 1, 2};
        std::sort(order.begin(), order.end(),
                  [&](int a, int b) { return counts[std::size_t(a)] < counts[std::size_t(b)]; });
        for (int c : order)
            if (counts[std::size_t(c)] > 0) {
                type += std::to_string(counts[std::size_t(c)]);
                question += Game_11::colorCodes[std::size_t(c)];
            }
        EXPECT_EQ(g->type, type);
        EXPECT_EQ(g->question, question);
        EXPECT_EQ(std::string(1, question.back()), Game_11::colorCodes[std::size_t(g->answerColorIndex)]);
        for (int i = 0; i < Game_11::MAX_CELLS; ++i)
            EXPECT_EQ(g->cards[std::size_t(i)]->ActiveSelf(), i < g->currentCardSize) << i;
    }

    /// Plays one colouring: `wrong` wrong taps, then the right one, 0.3 s apart. Returns the
    /// record it must leave.
    JsonValue PlayOne(int wrong) {
        Game* game = Game::self;
        ExpectColouring();
        // Copied before the first tap, because the right tap draws the next colouring and may
        // raise the level.
        const int level = g->level, value = g->levelValue;
        const std::string type = g->type, question = g->question, code = g->lastQuestion;
        std::string reaction;
        double start = 0, end = 0;
        // Makes wrong + 1 taps, the last one right: PlayOne(2) taps a minority cell twice and then
        // a majority cell. Each tap overwrites end, so it is left with the right tap's time.
        for (int k = 0; k <= wrong; ++k) {
            harness.StepSeconds(0.3);
            if (k == 0) start = game->QuestionStartTime(); // final once the fading-in grid shows
            const int cell = CellOf(k == wrong);
            EXPECT_GE(cell, 0);
            reaction += Game_11::colorCodes[std::size_t(g->questionColorIndexs[std::size_t(cell)])];
            end = Tap("Panel/Button_" + std::to_string(cell + 1));
            if (k < wrong) { // the grid stays
                EXPECT_EQ(g->lastQuestion, code);
            }
        }
        EXPECT_NE(g->lastQuestion, code); // the next colouring differs
        const int ms = Ms(end - start);
        // The average is a whole-number division by the taps made: 1000 ms over 3 taps gives 333.
        // success is true however many wrong taps came first.
        return {{"level", level},       {"level_value", value}, {"type", type},      {"question", question},
                {"reaction", reaction}, {"index", records++},   {"reaction_ms", ms}, {"average_ms", ms / (wrong + 1)},
                {"count", wrong + 1},   {"success", true}};
    }

    int Columns() const {
        return g->GetNode()->Find("Panel")->GetComponent<engine::GridLayoutGroup>()->constraintCount;
    }

    Game_11* g = nullptr;
    int records = 0;
};

TEST_F(Game11Test, FirstTryAnswersRaiseTheLevelEveryFourAndTheClockEndsTheRun) {
    GameData data = CatalogueRecord(GAME_INDEX);
    // The plan below rests on both values: four first-try answers raise the level, and with a
    // reaction of 0 the colouring left open waits for the clock.
    ASSERT_EQ(data.level, 4);
    ASSERT_EQ(data.reaction, 0);
    ASSERT_NE(Open(data), nullptr);
    Game* game = Game::self;
    EXPECT_EQ(g->level, 0);
    EXPECT_EQ(Columns(), 3);
    // Wrong taps never end the run; a question answered after them does not count as right.
    const int plan[] = {0, 2, 0, 0, 0, // level 0: four first-try answers
                        1, 0, 0, 0, 0, // level 1
                        0, 0, 3, 0, 0, // level 2
                        0, 0, 0, 0,    // level 3
                        0, 1, 0};      // level 4 keeps level 3's values
    // value is columns * 10 + colors, so four columns and two colours make 42; cells is the square
    // of columns.
    const struct {
        int level, cells, colors, columns, value;
    } levels[] = {{0, 9, 2, 3, 32}, {1, 9, 3, 3, 33}, {2, 16, 2, 4, 42}, {3, 16, 3, 4, 43}, {4, 16, 3, 4, 43}};
    std::vector<JsonValue> expected;
    for (int wrong : plan) {
        // rightCount counts first-try answers only. The first line of the plan has five colourings
        // but four such answers, so 4 / 4 = 1 puts the second line at level 1; the last line
        // starts at 16, which gives level 4.
        const auto& l = levels[std::size_t(std::min(game->rightCount / 4, 4))];
        ASSERT_EQ(g->level, l.level);
        EXPECT_EQ(g->currentCardSize, l.cells);
        EXPECT_EQ(g->currentColorSize, l.colors);
        EXPECT_EQ(g->levelValue, l.value);
        EXPECT_EQ(Columns(), l.columns);
        expected.push_back(PlayOne(wrong));
    }
    EXPECT_EQ(g->level, 4);
    // A wrong tap on the open colouring, then the clock: saved unanswered.
    harness.StepSeconds(0.3);
    const JsonValue open = {{"level", 4}, {"level_value", 43}, {"type", g->type}, {"question", g->question}};
    const std::string wrongCode = Game_11::colorCodes[std::size_t(g->questionColorIndexs[std::size_t(CellOf(false))])];
    Tap("Panel/Button_" + std::to_string(CellOf(false) + 1));
    harness.StepUntil([&] { return game->IsRunEnded(); }, 64 * 70);
    ASSERT_TRUE(game->IsRunEnded());
    // The letter of the wrong tap is kept, but a colouring left unfinished gets count -1 and zero
    // times.
    expected.push_back({{"level", 4},
                        {"level_value", 43},
                        {"type", open["type"]},
                        {"question", open["question"]},
                        {"reaction", wrongCode},
                        {"index", records++},
                        {"reaction_ms", 0},
                        {"average_ms", 0},
                        {"count", -1},
                        {"success", false}});
    ExpectRecords(game->answerJSONs, expected);
}

TEST_F(Game11Test, ALevelCountOfZeroOrLessNeverRaisesTheLevel) {
    for (int count : {0, -2}) {
        SCOPED_TRACE(count);
        GameData data = CatalogueRecord(GAME_INDEX);
        data.level = count;
        ASSERT_NE(Open(data), nullptr);
        // At the catalogue's four per level, nine first-try answers would reach level 2 (9 / 4 =
        // 2), so staying at 0 shows that such a count switches the rises off.
        for (int i = 0; i < 9; ++i) PlayOne(0);
        EXPECT_EQ(g->level, 0);
        EXPECT_EQ(g->currentCardSize, 9);
    }
}

TEST_F(Game11Test, ConsecutiveColouringsNeverRepeatAtAnyLevel) {
    ASSERT_NE(Open(CatalogueRecord(GAME_INDEX)), nullptr);
    for (int level = 0; level <= 4; ++level) {
        SCOPED_TRACE(level);
        // Setting the level and drawing questions directly lets each level be tried a thousand
        // times without playing it.
        g->SetLevel(level);
        std::string previous = g->lastQuestion;
        for (int i = 0; i < 1000; ++i) {
            g->CreateQuestion();
            ASSERT_NE(g->lastQuestion, previous);
            // lastQuestion holds one letter per cell, so it tells two colourings apart even when
            // their type and question are the same.
            ASSERT_EQ(int(g->lastQuestion.size()), g->currentCardSize);
            previous = g->lastQuestion;
        }
        ExpectColouring();
    }
}

TEST_F(Game11Test, Screenshots) {
    for (const std::string language : {"Chinese", "English"}) {
        SCOPED_TRACE(language);
        ScreenLanguage words(language);
        ASSERT_NE(Open(CatalogueRecord(GAME_INDEX, ScreenLanguage::CatalogueLanguage(language))), nullptr);
        // The wrong tap keeps this answer from counting towards the level, so the twelve first-try
        // answers after the first shot lead exactly to level 3 (12 / 4).
        PlayOne(1);
        harness.StepSeconds(0.5);
        SaveShot(harness, "game11", "exam_level0_" + language);
        for (int i = 0; i < 12; ++i) PlayOne(0);
        ASSERT_EQ(g->level, 3);
        harness.StepSeconds(0.5);
        SaveShot(harness, "game11", "exam_level3_" + language);
    }
}

} // namespace
} // namespace gametest
