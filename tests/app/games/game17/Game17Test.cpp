// Game 17: whole exams of word relations with right and wrong answers and timeouts up to the
// threshold, every record checked field by field and every word checked against the data (its
// relation, no repeats); taps before the second word; the word pool; the fixed practice with its
// highlight, where a timeout is a wrong practice answer; small and missing data; screenshots in
// both languages.
#include "app/games/support/ExpectRecords.h"
#include "app/games/support/GameFixture.h"
#include "app/games/support/GameShots.h"

#include "Scripts/Define.h"
#include "Scripts/Game/GameQuickStart.h"
#include "Scripts/Game/Game_17.h"
#include "Scripts/HomePanel.h"
#include "Scripts/MessagePanel.h"
#include "Scripts/Utils/Utils.h"
#include "platform/Settings.h"
#include "ui/Button.h"
#include "ui/Text.h"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace gametest {
namespace {

using engine::JsonValue;

// Zero-based, so game 17 has index 16. CatalogueWords matches it against each entry's "index"
// field, and Data passes it to CatalogueRecord.
constexpr int GAME_INDEX = 16;

/// The reference catalogue's word data, as the server sends it.
std::string CatalogueWords() {
    // A file that cannot be read or parsed, or that has no entry for this game, gives an empty
    // string and not an error here. The default of -1 makes entries without an "index" field pass
    // by unmatched.
    std::ifstream in(GameQuickStart::DefaultCatalogueDir() / "game_extras.json");
    std::stringstream text;
    text << in.rdbuf();
    const auto extras = engine::ParseJson(text.str());
    if (extras && extras->is_array())
        for (const JsonValue& item : *extras)
            if (item.value("index", -1) == GAME_INDEX) return item["data"].dump();
    return "";
}

/// The relation of `word` to `previous` in the data: 0 same list, 2 the group's other list, 1
/// another group; -1 when a word is not in the data.
int RelationInData(const std::vector<Game_17::WordGroup>& groups, const std::string& previous,
                   const std::string& word) {
    // Group and list positions of both words, with -1 for not found yet.
    int pg = -1, pl = -1, wg = -1, wl = -1;
    for (int g = 0; g < int(groups.size()); ++g)
        for (int l = 0; l < 2; ++l)
            for (const std::string& w : groups[std::size_t(g)][std::size_t(l)]) {
                // The first place a word is found wins, so a word listed twice is judged by its
                // earliest group and list.
                if (w == previous && pg < 0) pg = g, pl = l;
                if (w == word && wg < 0) wg = g, wl = l;
            }
    if (pg < 0 || wg < 0) return -1;
    // The result uses the numbering of Game_17's answerIndex, so tests compare the two directly.
    // With lists a1,a2 and b1,b2 in one group and c1,c2 in another, a1 to a2 gives 0, a1 to c1
    // gives 1 and a1 to b1 gives 2.
    return pg != wg ? 1 : pl == wl ? 0 : 2;
}

// Holds the open game and the words seen so far. The order matters: Open clears the state,
// TakeFirstWord notes the opening word, FirstRecord uses record index 0, and each PlayOne then
// judges its word against the last one noted.
class Game17Test : public GameTest {
protected:
    // Only the word data is replaced; the other settings, such as the reaction limit, stay those
    // of the catalogue record.
    GameData Data(const std::string& words, const std::string& language = "zh-TW") {
        GameData data = CatalogueRecord(GAME_INDEX, language);
        data.dataJSON = words;
        return data;
    }
    // Clears the counters first, because record indices and the word history start again with each
    // opened game.
    Game_17* Open(const GameData& data, GameMode mode = GameMode::Exam) {
        records = 0;
        words.clear();
        g = OpenGame<Game_17>(data, mode);
        return g;
    }
    // Buttons are named from 1, so answer index 0 taps Button_1.
    void TapAnswer(int index) { Tap("Panel_Answer/Button_" + std::to_string(index + 1)); }
    int WordObjects() const { return int(g->GetNode()->Find("Panel")->ChildCount()); }

    /// The first word's record, saved at once.
    JsonValue FirstRecord() { return ClosedRecord(0, 0, "*", words.at(0), "*", records++); }

    /// Plays one word: R the right relation, W a wrong one, T nothing until the time limit.
    /// Checks the word against the data; returns the record it must leave.
    JsonValue PlayOne(char what) {
        // Needs at least one noted word, since words.back() is read below; TakeFirstWord supplies
        // it.
        Game* game = Game::self;
        harness.StepSeconds(0.6);
        // Start time, word and answer are copied before the tap, because answering moves the game
        // on and these fields then describe the next question.
        const double start = game->QuestionStartTime();
        const std::string word = g->question;
        const int answer = g->answerIndex;
        EXPECT_EQ(g->type, Game_17::answerCodes[std::size_t(answer)]);
        EXPECT_EQ(RelationInData(g->wordList, words.back(), word), answer) << words.back() << " -> " << word;
        EXPECT_NE(word, words.back());
        // A word must also differ from the one two places back. The second word of an exam has no
        // such predecessor, so the check waits until two words are noted.
        if (words.size() >= 2) {
            EXPECT_NE(word, words[words.size() - 2]);
        }
        words.push_back(word);
        const std::size_t saved = game->answerJSONs.size();
        double end = 0;
        std::string reaction;
        if (what == 'T') {
            // Waits for the new record and not for a fixed time, so end is the moment the timeout
            // was saved and can be compared with the reaction limit to within one frame.
            harness.StepUntil([&] { return game->answerJSONs.size() > saved; }, 1000);
            end = Now();
            EXPECT_NEAR(end - start, game->currentGameData.reaction, FRAME);
        } else {
            // The next index modulo 3 is a valid button that is never the right one: answer 2 taps
            // 0.
            const int tap = what == 'R' ? answer : (answer + 1) % 3;
            end = Tap("Panel_Answer/Button_" + std::to_string(tap + 1));
            reaction = Game_17::answerCodes[std::size_t(tap)];
        }
        EXPECT_EQ(game->answerJSONs.size(), saved + 1);
        const int ms = Ms(end - start);
        // The reaction stays empty after a timeout. The post-increment gives this record the
        // current index and leaves the next one ready.
        return gametest::OneAnswerRecord(Game_17::answerCodes[std::size_t(answer)], word, reaction, records++, ms,
                                         what == 'R');
    }

    /// Steps past the first word's record and its move up.
    void TakeFirstWord() {
        // A failed ASSERT leaves only this helper, not the calling test; the words list then stays
        // empty.
        ASSERT_FALSE(Game::self->answerJSONs.empty());
        words.push_back(Game::self->answerJSONs[0]["question"].get<std::string>());
    }

    // Set by Open; null until then.
    Game_17* g = nullptr;
    int records = 0;
    std::vector<std::string> words;
};

// The single mistakes and the timeout early in the script are each followed by a right answer,
// which breaks the run of wrong ones. Only the closing WWTWT makes five in a row, so timeouts must
// count as wrong. Sixteen judgements plus the first word give seventeen records.
TEST_F(Game17Test, AnExamSavesTheFirstWordAtOnceThenEveryJudgementAndEndsAfterFiveWrongInARow) {
    ASSERT_NE(Open(Data(CatalogueWords())), nullptr);
    Game* game = Game::self;
    TakeFirstWord();
    std::vector<JsonValue> expected = {FirstRecord()};
    PlayScript("RRWRTRRRWRRWWTWT", [&](char what) {
        // Checked before each play, so an exam that ends before the sixteenth judgement fails
        // here.
        ASSERT_FALSE(game->IsRunEnded());
        expected.push_back(PlayOne(what));
    });
    EXPECT_TRUE(game->IsRunEnded());
    ExpectRecords(game->answerJSONs, expected);
    // Words leave and come back from the pool: never more objects than can be on screen at once.
    EXPECT_LE(WordObjects(), 4);
}

TEST_F(Game17Test, TapsBeforeTheSecondWordAreIgnoredAndTheWordsMoveThroughTheStations) {
    ASSERT_NE(Open(Data(CatalogueWords())), nullptr);
    Game* game = Game::self;
    // At 0.2 seconds only the first word is queued, so the three taps have nothing to judge. The
    // one record found afterwards is the first word's own.
    harness.StepSeconds(0.2);
    for (int i = 0; i < 3; ++i) TapAnswer(i);
    EXPECT_EQ(game->answerJSONs.size(), 1u);
    EXPECT_EQ(g->questionObjQ.size(), 1u);
    harness.StepSeconds(1.0);
    ASSERT_EQ(g->questionObjQ.size(), 2u);
    const auto at = [](const engine::NodeRef& n) { return n.Get()->WorldPosition(); };
    // After the move the older word, at the front of the queue, has the height of station 2 and
    // the newer one the x of station 1.
    EXPECT_NEAR(at(g->questionObjQ[0]).y, g->positions[2].y, 0.5);
    EXPECT_NEAR(at(g->questionObjQ[1]).x, g->positions[1].x, 0.5);
    // Kept before the tap, because the front of the queue is a different word once the words have
    // moved.
    engine::Node* leaving = g->questionObjQ[0].Get();
    TapAnswer(g->answerIndex);
    harness.StepSeconds(1.0);
    EXPECT_FALSE(leaving->ActiveSelf()); // back in the pool after its exit and fade
    EXPECT_NEAR(at(g->questionObjQ[0]).y, g->positions[2].y, 0.5);
}

TEST_F(Game17Test, ManyWordsKeepEveryRelationTrueAndAvoidTwoShortSameRelationsInARow) {
    // Two groups with two-word lists: a same-meaning word is possible, never twice in a row.
    ASSERT_NE(Open(Data(R"([[[["a1","a2"],["b1","b2"]],[["c1","c2"],["d1","d2"]]],[]])")), nullptr);
    harness.StepSeconds(1.0);
    int counts[3] = {};
    // Questions are made by direct calls with no time stepped, so no time limit can interfere with
    // the 2000 draws.
    for (int i = 0; i < 2000; ++i) {
        // CreateQuestion overwrites these fields, so they are copied first; lastQuestion is the
        // word before the current one.
        const std::string current = g->question, previous = g->lastQuestion;
        const int last = g->answerIndex;
        g->CreateQuestion();
        ASSERT_TRUE(g->Enabled());
        EXPECT_EQ(RelationInData(g->wordList, current, g->question), g->answerIndex);
        EXPECT_NE(g->question, current);
        EXPECT_NE(g->question, previous);
        // In a two-word list, two same-list steps would go a1, a2, a1 and repeat the word from two
        // places back.
        EXPECT_FALSE(last == 0 && g->answerIndex == 0);
        ++counts[g->answerIndex];
        g->NextText();
    }
    // Each relation must take more than 300 of the 2000 draws, or 15 percent, a loose bound that
    // leaves room for an uneven split.
    for (int n : counts) EXPECT_GT(n, 300);
}

TEST_F(Game17Test, SmallDataFallsBackToAnotherRelationOrLeavesWithTheNoDataMessage) {
    // A new word must differ from the last two. With only a and b, no third word remains after
    // both were shown, so the game leaves; four different words always leave a choice.
    const struct {
        const char* name;
        std::string data;
        bool leaves; // within 50 words
    } cases[] = {
        {"one group of one-word lists", R"([[[["a"],["b"]]]])", true},
        {"one group of two-word lists", R"([[[["a1","a2"],["b1","b2"]]]])", false},
        {"two groups of one-word lists", R"([[[["a"],["b"]],[["c"],["d"]]]])", false},
        {"no entry for the language", R"([])", true},
        {"not an array", R"({"a":1})", true},
        {"groups without words", R"([[[[],["b"]],[[1],[2]]]])", true},
    };
    // The loop variable must stay a reference: its address is compared with the last array element
    // below, and a copy would never match.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(Open(Data(c.data)), nullptr);
        harness.StepSeconds(1.0);
        // Data without usable words may close the game on opening, so this is read before any
        // further question is asked for.
        bool left = !g->Enabled();
        for (int i = 0; i < 50 && !left; ++i) {
            const std::string current = g->question;
            g->CreateQuestion();
            left = !g->Enabled();
            if (!left) {
                EXPECT_EQ(RelationInData(g->wordList, current, g->question), g->answerIndex);
                g->NextText();
            }
        }
        EXPECT_EQ(left, c.leaves);
        if (!c.leaves) continue;
        // Reset here so that the value 1 expected after the button press can only come from that
        // press.
        HomePanel::panelIndex = 0;
        harness.StepSeconds(0.5);
        engine::Scene* box = harness.Scenes().GetScene("Message");
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->Root()->Find("Panel_Message/Text_Content")->GetComponent<engine::Text>()->text,
                  Lang::getString("no_gamedata"));
        const int timeLeft = Game::self->gameTime;
        harness.StepSeconds(2);
        EXPECT_EQ(Game::self->gameTime, timeLeft); // the clock stopped
        // Leaving once is enough: the home screen's own requests would meet the next case.
        if (&c != &cases[std::size(cases) - 1]) continue;
        engine::InputDriver(harness).Tap(
            engine::InputDriver::CenterOf(box->Root()->Find("Panel_Message/Button_Enter")));
        EXPECT_EQ(HomePanel::panelIndex, 1);
        harness.StepSeconds(2);
        EXPECT_EQ(Utils::Instance()->currentSceneName, Define::SCENE_MAIN);
    }
}

TEST_F(Game17Test, PractiseJudgesThreeFixedWordsAndShowsTheRightAnswerAfterAMistakeOrATimeout) {
    // The opening word 黑暗 comes before these three. 光明 is in the other list of its group (2), 明亮
    // is in the same list as 光明 (0), and 緩慢 belongs to another group (1).
    const char* shown[] = {"光明", "明亮", "緩慢"};
    const int answers[] = {2, 0, 1};
    const struct {
        const char* name;
        std::string play;
    } cases[] = {{"all right", "RRR"}, {"wrong, timeout, wrong", "WTW"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(Open(Data(CatalogueWords()), GameMode::Practise), nullptr);
        Game* game = Game::self;
        EXPECT_TRUE(Shown("Image_Practise"));
        EXPECT_EQ(game->answerJSONs[0]["question"], "黑暗");
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            harness.StepSeconds(0.6);
            EXPECT_EQ(g->question, shown[i]);
            EXPECT_EQ(g->answerIndex, answers[i]);
            const std::size_t saved = game->answerJSONs.size();
            const char what = c.play[std::size_t(i)];
            if (what == 'R') {
                TapAnswer(answers[i]);
                EXPECT_EQ(game->answerJSONs.size(), saved + 1);
            } else {
                // Stepping slightly past the whole limit makes sure it has run out, although part
                // of it already passed in the wait above.
                if (what == 'T') harness.StepSeconds(game->currentGameData.reaction + 0.05);
                else TapAnswer((answers[i] + 1) % 3);
                // The highlight marks the right answer, not the tapped one, and is numbered from
                // 1: answer 2 lights Image_3_Back.
                const std::string tip = "Image_" + std::to_string(answers[i] + 1) + "_Back";
                // A practice mistake or timeout adds no record, unlike in the exam.
                EXPECT_EQ(game->answerJSONs.size(), saved);
                EXPECT_TRUE(g->GetNode()->Find(tip)->ActiveSelf());
                EXPECT_FALSE(g->answerBtns[0]->IsInteractable());
                EXPECT_FALSE(game->IsRunEnded());
                harness.StepSeconds(Game_17::PRACTISE_TIP_SECONDS + 0.05);
                EXPECT_FALSE(g->GetNode()->Find(tip)->ActiveSelf());
                // After the third word the practice is over, so the buttons are not expected to
                // open again.
                if (i < 2) {
                    EXPECT_TRUE(g->answerBtns[0]->IsInteractable());
                }
            }
        }
        EXPECT_FALSE(g->GetNode()->ActiveSelf());
        harness.StepSeconds(Game_17::PRACTISE_END_SECONDS + 0.1);
        ASSERT_TRUE(Shown("Panel_Practise/Card/Button_Start"));
        StartExamFromPrompt(g->GetNode());
        EXPECT_EQ(Game::mode, GameMode::Exam);
        // The exam runs in the same game object without Open, so the counters must be cleared by
        // hand.
        records = 0;
        words.clear();
        TakeFirstWord();
        // Taken before PlayOne, because both use up a record index and the first word must have
        // index 0.
        const JsonValue first = FirstRecord();
        ExpectRecords(game->answerJSONs, {first, PlayOne('R')});
    }
}

TEST_F(Game17Test, Screenshots) {
    for (const std::string language : {"Chinese", "English"}) {
        SCOPED_TRACE(language);
        ScreenLanguage screen(language);
        engine::Settings::Current().SetString(Define::PP_Language, language);
        ASSERT_NE(Open(Data(CatalogueWords(), ScreenLanguage::CatalogueLanguage(language))), nullptr);
        TakeFirstWord();
        // The returned records are not needed; the calls check the words and bring the exam to a
        // state worth a picture.
        PlayOne('R');
        PlayOne('W');
        harness.StepSeconds(0.6);
        SaveShot(harness, "game17", "exam_" + language);
        EXPECT_EQ(RelationInData(g->wordList, words.back(), g->question), g->answerIndex);

        ASSERT_NE(Open(Data(CatalogueWords(), ScreenLanguage::CatalogueLanguage(language)), GameMode::Practise),
                  nullptr);
        harness.StepSeconds(0.6);
        // The right answer to the first practice word is index 2, so this tap is a mistake and
        // brings up the highlight.
        TapAnswer(0);
        harness.StepSeconds(0.3);
        SaveShot(harness, "game17", "practice_answer_" + language);
        EXPECT_EQ(g->question, language == "English" ? "light" : "光明");
    }
}

} // namespace
} // namespace gametest
