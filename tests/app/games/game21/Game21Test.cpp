// Game 21: the data reader (skipped entries, too little data), whole exams with right and wrong
// bubbles to the clock with every record checked field by field, the pairs never asked twice and
// the wrong bubbles never fitting, the asked pairs starting over, the "no_gamedata" exit, and
// screenshots in both languages.
#include "app/games/support/ExpectRecords.h"
#include "app/games/support/GameDataFixture.h"
#include "app/games/support/GameShots.h"

#include "Scripts/Game/Game_21.h"
#include "ui/Button.h"
#include "ui/Image.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace gametest {
namespace {

using engine::JsonValue;

// Checks Game_21 on two levels: ParseWords is called directly with small JSON texts, and the
// running game is opened on a record and driven by taps and simulated time. PlayOne carries most
// of the work: it waits for the bubbles, has ExpectQuestionFits check the open question, taps, and
// returns the record the game should have saved. The tests collect those records in order and
// compare them with answerJSONs at the end. The helpers share `g`, `records` and `asked`, which
// Open resets, so Open must come before any other helper.
constexpr int GAME_INDEX = 20;

// An entry counts only when its value is an array holding at least one non-empty string, and fewer
// than three such entries refuse the whole text. In the mixed case A keeps "a", B keeps "b", C
// loses its null and ends up empty, D is no array and E keeps "e", which leaves exactly the three
// needed.
TEST(Game21Data, ReadsUsableEntriesAndRefusesTooFew) {
    const struct {
        const char* name;
        const char* json;
        int entries; // -1: refused
    } cases[] = {
        {"not JSON", "{", -1},
        {"an array", R"([["a","b"]])", -1},
        {"no fields", "{}", -1},
        {"two entries", R"({"A":["a"],"B":["b"]})", -1},
        {"three entries, one without words", R"({"A":["a"],"B":[],"C":["c"]})", -1},
        {"empty and non-string words dropped", R"({"A":["a",""],"B":[1,"b"],"C":[null],"D":"d","E":["e"]})", 3},
        {"three entries", R"({"A":["a1","a2"],"B":["b"],"C":["c"]})", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto words = Game_21::ParseWords(c.json);
        if (c.entries < 0) {
            EXPECT_FALSE(words.has_value());
            continue;
        }
        // Fatal, because the lines below dereference the optional.
        ASSERT_TRUE(words.has_value());
        ASSERT_EQ(int(words->size()), c.entries);
        for (const auto& info : *words) {
            EXPECT_FALSE(info.words.empty());
            for (const auto& w : info.words) EXPECT_FALSE(w.empty());
        }
    }
    const auto catalogue = Game_21::ParseWords(CatalogueData(GAME_INDEX));
    ASSERT_TRUE(catalogue.has_value());
    // Tied to the catalogue's data: adding or removing a usable entry there means changing this
    // number too.
    EXPECT_EQ(catalogue->size(), 40u);
}

class Game21Test : public GameDataTest {
protected:
    // The counters restart with each game because a test may open more than one, as Screenshots
    // does, and each game's records are indexed from 0.
    Game_21* Open(const GameData& data) {
        records = 0;
        asked.clear();
        g = OpenGame<Game_21>(data);
        return g;
    }

    // Bubbles count from 0 in the code and from 1 in the scene, so bubble 0 is "Panel_1/Button".
    // The slot helpers shift their index the same way.
    std::string BubblePath(int b) const { return "Panel_" + std::to_string(b + 1) + "/Button"; }
    std::string SlotText(int slot) const {
        return g->GetNode()->Find("Text_" + std::to_string(slot + 1))->GetComponent<engine::Text>()->text;
    }
    engine::Color SlotColor(int slot) const {
        return g->GetNode()->Find("Text_" + std::to_string(slot + 1))->GetComponent<engine::Text>()->color;
    }
    bool Active(const std::string& path) const { return g->GetNode()->Find(path)->ActiveInHierarchy(); }
    // The k-th bubble that is not the answer, from left to right in index order. With answerIndex
    // 1, k = 0 gives 0 and k = 1 gives 2. `n` moves only past wrong bubbles, since the && skips
    // n++ on the right one. Callers index with the result unchecked, so k must stay 0 or 1.
    int WrongBubble(int k) const {
        for (int b = 0, n = 0; b < 3; ++b)
            if (b != g->answerIndex && n++ == k) return b;
        return -1;
    }

    /// The open question's rules: an unasked pair, the slots and the bubbles as they must be.
    void ExpectQuestionFits() {
        const auto& list = g->wordList;
        const std::string right = g->bubbleWords[std::size_t(g->answerIndex)];
        int entry = -1;
        std::string pair;
        if (g->topIndex == 1) { // the key shown, one of its words asked for
            EXPECT_EQ(g->type, "n");
            for (int e = 0; e < int(list.size()); ++e)
                if (list[std::size_t(e)].key == g->question) entry = e;
            // Stops before `entry` is used as an index. A fatal failure leaves only this method,
            // not PlayOne or the test.
            ASSERT_GE(entry, 0);
            const auto& words = list[std::size_t(entry)].words;
            const auto it = std::find(words.begin(), words.end(), right);
            ASSERT_NE(it, words.end());
            // Names the pair by entry and word position: the second word of entry 3 is "3-1". The
            // other branch builds the same name, so a pair asked once from its key and once from
            // its word counts as a repeat.
            pair = std::to_string(entry) + "-" + std::to_string(it - words.begin());
            for (int k = 0; k < 2; ++k)
                EXPECT_EQ(std::count(words.begin(), words.end(), g->bubbleWords[std::size_t(WrongBubble(k))]), 0);
            EXPECT_EQ(SlotText(0), g->question);
            EXPECT_FALSE(Active("Image_Top_1"));
            EXPECT_TRUE(Active("Image_Top_2/Image"));
        } else { // a word shown, its key asked for
            EXPECT_EQ(g->type, "c");
            for (int e = 0; e < int(list.size()); ++e)
                if (list[std::size_t(e)].key == right) entry = e;
            ASSERT_GE(entry, 0);
            const auto& words = list[std::size_t(entry)].words;
            const auto it = std::find(words.begin(), words.end(), g->question);
            ASSERT_NE(it, words.end());
            pair = std::to_string(entry) + "-" + std::to_string(it - words.begin());
            for (int k = 0; k < 2; ++k) {
                const std::string key = g->bubbleWords[std::size_t(WrongBubble(k))];
                // The wrong bubbles are keys here, so each one's own entry is looked up. If that
                // entry also listed the shown word, its bubble would be a second right answer.
                for (const auto& info : list)
                    if (info.key == key) {
                        EXPECT_EQ(std::count(info.words.begin(), info.words.end(), g->question), 0) << key;
                    }
            }
            EXPECT_EQ(SlotText(1), g->question);
            EXPECT_FALSE(Active("Image_Top_2"));
            EXPECT_TRUE(Active("Image_Top_1/Image"));
        }
        // `asked` is still the fixture's set of pairs here; insert reports false when the pair is
        // already in it.
        EXPECT_TRUE(asked.insert(pair).second) << "pair " << pair << " asked twice";
        const std::set<std::string> distinct(g->bubbleWords.begin(), g->bubbleWords.end());
        EXPECT_EQ(distinct.size(), 3u);
        // From here on `asked` is the slot to be filled, as the local hides the set: slot 0 when
        // topIndex is 0, otherwise slot 1. It has to be blank, so this check only holds before the
        // first tap.
        const int asked = g->topIndex == 0 ? 0 : 1;
        EXPECT_EQ(SlotText(asked), "");
        for (int b = 0; b < 3; ++b) {
            engine::Node* panel = g->GetNode()->Find("Panel_" + std::to_string(b + 1));
            const float x = panel->Rect().anchoredPosition.x;
            // The range is half-open: with the limits -260 and 260, a bubble may sit at -260 but
            // not at 260.
            EXPECT_GE(x, float(g->xRange[0]));
            EXPECT_LT(x, float(g->xRange[1]));
            EXPECT_EQ(g->GetNode()->Find(BubblePath(b))->GetComponent<engine::Image>()->sprite,
                      g->sprites[std::size_t(g->topIndex)]);
        }
    }

    /// Plays one question once the bubbles are up: R the right bubble, W a wrong one then the
    /// right one, X both wrong ones then the right one. Returns the record it must leave.
    JsonValue PlayOne(char what) {
        Game* game = Game::self;
        // Read before the wait, so the 1.5 s the bubbles need count towards the reaction time. It
        // is also kept to tell below that a new question has begun.
        const double start = game->QuestionStartTime();
        harness.StepSeconds(1.5);
        ExpectQuestionFits();
        const std::size_t saved = game->answerJSONs.size();
        const int asked = g->topIndex == 0 ? 0 : 1;
        const std::string type = g->type, question = g->question;
        std::string reaction;
        const int wrongs = what == 'X' ? 2 : what == 'W' ? 1 : 0;
        for (int k = 0; k < wrongs; ++k) {
            const int b = WrongBubble(k);
            Tap(BubblePath(b));
            // Every tapped word is appended, wrong ones included. An X with wrong words "b" and
            // "c" and the right word "a" goes from "b" to "b,c" to "b,c,a".
            reaction += (reaction.empty() ? "" : ",") + g->bubbleWords[std::size_t(b)];
            EXPECT_EQ(g->reaction, reaction);
            // A wrong word is shown in the asked slot in colors[1], and the next tap replaces it;
            // the right word takes colors[0].
            EXPECT_EQ(SlotText(asked), g->bubbleWords[std::size_t(b)]);
            EXPECT_EQ(SlotColor(asked), g->colors[1]);
            EXPECT_EQ(game->answerJSONs.size(), saved); // the question stays open
        }
        const std::string right = g->bubbleWords[std::size_t(g->answerIndex)];
        const double end = Tap(BubblePath(g->answerIndex));
        reaction += (reaction.empty() ? "" : ",") + right;
        EXPECT_EQ(SlotText(asked), right);
        EXPECT_EQ(SlotColor(asked), g->colors[0]);
        EXPECT_EQ(game->answerJSONs.size(), saved + 1);
        // The bubbles lock on the right tap, so a further tap during the pause cannot answer
        // again.
        EXPECT_FALSE(g->bubbleButtons[0]->IsInteractable());
        // The two steps bracket the 0.5 s pause: the old question must still be there at 0.45 s
        // and a new one at 0.55 s. PlayOne therefore returns with the next question already
        // running.
        harness.StepSeconds(0.45);
        EXPECT_EQ(g->question, question); // the next question comes 0.5 s after the right tap
        harness.StepSeconds(0.1);
        // The start time is compared, not the text, because the next question may show the same
        // key with another of its words asked for.
        EXPECT_NE(game->QuestionStartTime(), start);
        const int ms = Ms(end - start);
        // The average is an integer division over all taps: 2500 ms with two wrong bubbles gives
        // 2500 / 3 = 833 and a count of 3. `records` advances here, so each call must match one
        // saved record.
        return {{"level", 0},           {"level_value", 0},   {"type", type},      {"question", question},
                {"reaction", reaction}, {"index", records++}, {"reaction_ms", ms}, {"average_ms", ms / (wrongs + 1)},
                {"count", wrongs + 1},  {"success", true}};
    }

    Game_21* g = nullptr;
    // The index the next saved record should carry.
    int records = 0;
    // Pairs met since the last clear. A test that lets the pairs start over must clear it at each
    // new round.
    std::set<std::string> asked;
};

TEST_F(Game21Test, AnExamRunsToTheClockWithRightAndWrongBubbles) {
    ASSERT_NE(Open(RecordWithData(GAME_INDEX, CatalogueData(GAME_INDEX))), nullptr);
    Game* game = Game::self;
    EXPECT_EQ(g->xRange[0], -260);
    EXPECT_EQ(g->xRange[1], 260);
    std::vector<JsonValue> expected;
    const std::string script = "RWRXRRWRRXRWRRRRWRRRXRRWRRRRRRWRRRRRRRRRRRRRRRRRR";
    std::size_t step = 0;
    // One question takes at least 1.5 + 0.45 + 0.1 = 2.05 s. Entering with more than 4 s left lets
    // it finish and still leaves time to bring up the question that stays open.
    while (game->gameTime > 4 && step < script.size()) {
        SCOPED_TRACE("question " + std::to_string(step));
        expected.push_back(PlayOne(script[step++]));
        // Ends the exam after a fatal failure inside PlayOne's helpers, which by itself would not
        // stop this loop.
        ASSERT_FALSE(HasFatalFailure());
    }
    EXPECT_GT(step, 25u); // a steady player answers about 40 in 90 s
    ASSERT_FALSE(game->IsRunEnded());
    // The open question, never answered (a timeout is ignored), is saved when the clock runs out.
    harness.StepSeconds(1.5);
    const std::string type = g->type, question = g->question;
    harness.StepUntil([&] { return game->IsRunEnded(); }, 64 * 10);
    ASSERT_TRUE(game->IsRunEnded());
    // A question nobody tapped is saved with an empty reaction, zero times and a count of -1. One
    // tapped wrongly is saved differently, as the next test shows.
    expected.push_back({{"level", 0},
                        {"level_value", 0},
                        {"type", type},
                        {"question", question},
                        {"reaction", ""},
                        {"index", records++},
                        {"reaction_ms", 0},
                        {"average_ms", 0},
                        {"count", -1},
                        {"success", false}});
    ExpectRecords(game->answerJSONs, expected);
}

TEST_F(Game21Test, AQuestionLeftWrongWhenTheClockRunsOutIsSavedWrongOnce) {
    GameData data = RecordWithData(GAME_INDEX, CatalogueData(GAME_INDEX));
    // PlayOne takes a little over 2 s and the wait below 1.5 s, so the wrong tap still lands
    // before the 5 s are over.
    data.second = 5;
    data.reaction = 1; // a question's time limit changes nothing
    ASSERT_NE(Open(data), nullptr);
    Game* game = Game::self;
    std::vector<JsonValue> expected;
    expected.push_back(PlayOne('R'));
    harness.StepSeconds(1.5); // past the question's time limit: nothing happens
    EXPECT_EQ(game->answerJSONs.size(), 1u);
    const double start = game->QuestionStartTime();
    const std::string type = g->type, question = g->question, wrong = g->bubbleWords[std::size_t(WrongBubble(0))];
    Tap(BubblePath(WrongBubble(0)));
    harness.StepUntil([&] { return game->IsRunEnded(); }, 64 * 10);
    ASSERT_TRUE(game->IsRunEnded());
    // The controller closes the answered question with the time to the clock's end; the game
    // adds nothing.
    const int ms = Ms(Now() - start);
    // Here the count is 0 and both times run from the question's start to the end of the clock,
    // not to the wrong tap. The index is 1 because PlayOne's record took 0.
    expected.push_back({{"level", 0},
                        {"level_value", 0},
                        {"type", type},
                        {"question", question},
                        {"reaction", wrong},
                        {"index", 1},
                        {"reaction_ms", ms},
                        {"average_ms", ms},
                        {"count", 0},
                        {"success", false}});
    ExpectRecords(game->answerJSONs, expected);
}

TEST_F(Game21Test, EveryPairAskedStartsTheRunOverOnThem) {
    // Three keys of one word each: three pairs, every one with two wrong bubbles either way.
    ASSERT_NE(Open(RecordWithData(GAME_INDEX, R"({"A":["a"],"B":["b"],"C":["c"],"D":[]})")), nullptr);
    std::vector<JsonValue> expected;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Clearing the set per round makes the three questions of a round differ from each other
        // while allowing repeats across rounds. The record indices run on from 0 to 8, as
        // `records` is not reset.
        asked.clear();
        for (int i = 0; i < 3; ++i) expected.push_back(PlayOne(i == 1 ? 'W' : 'R'));
        EXPECT_EQ(asked.size(), 3u);
    }
    ExpectRecords(Game::self->answerJSONs, expected);
}

TEST_F(Game21Test, MissingDataLeavesWithTheNoGameDataMessage) { ExpectNoGameDataExit<Game_21>(GAME_INDEX, ""); }
TEST_F(Game21Test, DataWithoutFieldsLeavesWithTheNoGameDataMessage) { ExpectNoGameDataExit<Game_21>(GAME_INDEX, "{}"); }
TEST_F(Game21Test, TooFewUsableEntriesLeaveWithTheNoGameDataMessage) {
    ExpectNoGameDataExit<Game_21>(GAME_INDEX, R"({"A":["a"],"B":["b"],"C":[]})"); // no two wrong bubbles
}

TEST_F(Game21Test, Screenshots) {
    for (const std::string language : {"Chinese", "English"}) {
        SCOPED_TRACE(language);
        // Set up before Open and kept to the end of the pass, because the hint checked below is
        // expected in this language.
        ScreenLanguage words(language);
        ASSERT_NE(
            Open(RecordWithData(GAME_INDEX, CatalogueData(GAME_INDEX), ScreenLanguage::CatalogueLanguage(language))),
            nullptr);
        PlayOne('R');
        harness.StepSeconds(1.5);
        Tap(BubblePath(WrongBubble(0)));
        harness.StepSeconds(0.3);
        SaveShot(harness, "game21", "exam_wrong_" + language);
        EXPECT_EQ(g->GetNode()->Find("Text_Hint")->GetComponent<engine::Text>()->text,
                  language == "English" ? "Tap the bubble that goes with the word" : "找出和上面詞語有關的泡泡");
        Tap(BubblePath(g->answerIndex));
        SaveShot(harness, "game21", "exam_right_" + language);
        // This outlasts the 0.5 s pause by about 0.3 s, well short of the 1.5 s PlayOne allows for
        // the bubbles to come up, so the shot catches them on their way.
        harness.StepSeconds(0.8);
        SaveShot(harness, "game21", "exam_rising_" + language);
    }
}

} // namespace
} // namespace gametest
