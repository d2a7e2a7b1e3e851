// Game 18: whole exams of true/false sentences with right and wrong answers and timeouts, through
// the level change to named colours and the threshold end, every record checked field by field
// and every sentence checked against the shapes shown; the picture rule between questions; the
// fixed practice with its highlight and next button; the clock's end; screenshots in both
// languages.
#include "app/games/support/ExpectRecords.h"
#include "app/games/support/GameFixture.h"
#include "app/games/support/GameShots.h"

#include "Scripts/Define.h"
#include "Scripts/Game/Game_18.h"
#include "core/JsonColor.h"
#include "platform/Settings.h"
#include "ui/Button.h"
#include "ui/Graphic.h"
#include "ui/Text.h"

#include <map>
#include <string>
#include <vector>

namespace gametest {
namespace {

using engine::JsonValue;

// Zero-based, so game 18 has index 17.
constexpr int GAME_INDEX = 17;

// One shape as the record describes it: shape indexes the letters CSDT, color the letters rybg,
// and scale is 0 for small and 1 for large. Anchors 1 to 4 serve position sentences and 5 serves
// size sentences.
struct ShapeOnScreen {
    int shape = 0, color = 0, scale = 0, anchor = 0; // anchor 1-based
};

// A letter that is not in the codes gives -1, from the cast of npos.
int CodeIndex(const char* codes, char c) { return int(std::string(codes).find(c)); }

/// The sentence that the record's shapes and error code call for, written independently of the
/// game: a true sentence names shape A then B with A's relation to B; "R" names B then A with the
/// same word; "C" swaps the two colours.
std::string ExpectedSentence(const std::string& type, const ShapeOnScreen& a, const ShapeOnScreen& b,
                             const std::string& wrong, bool chinese, bool coloursNamed) {
    // The order of these names must follow the letters CSDT and rybg that Decode turns into
    // indices. The English colours end in a space so that they can be joined directly to the
    // shape.
    static const char* zhShapes[] = {"圓形", "正方形", "菱形", "三角形"};
    static const char* zhColors[] = {"紅色", "黃色", "藍色", "綠色"};
    static const char* enShapes[] = {"Circle", "Square", "Diamond", "Triangle"};
    static const char* enColors[] = {"Red ", "Yellow ", "Blue ", "Green "};
    auto name = [&](int color, int shape) {
        return std::string(coloursNamed ? (chinese ? zhColors : enColors)[color] : "") +
               (chinese ? zhShapes : enShapes)[shape];
    };
    // For a red circle and a yellow square, R puts the yellow square first, while C gives a yellow
    // circle and a red square. The relation word below is still taken from a and b, which makes
    // the R sentence false.
    std::string first = name(a.color, a.shape), second = name(b.color, b.shape);
    if (wrong == "R") std::swap(first, second);
    if (wrong == "C") first = name(b.color, a.shape), second = name(a.color, b.shape);
    // Chinese sentences break in the middle only when colours are named; the English ones carry
    // their breaks in the relation words.
    const std::string brk = chinese && coloursNamed ? "\n" : "";
    if (type == "S") {
        // Size sentences come with two different scales, which PlayOne checks, so not larger means
        // smaller.
        const bool larger = a.scale > b.scale;
        return chinese ? first + "比" + brk + second + (larger ? "大" : "小")
                       : first + " is " + (larger ? "\nlarger" : "\nsmaller") + " than " + second;
    }
    // Anchors: 1 above 3, 2 left of 4.
    const bool vertical = a.anchor == 1 || a.anchor == 3;
    // The word depends on the first shape alone, since the second stands opposite on the same
    // axis. For anchors 4,2 the first shape is at 4, which gives index 3, the right side.
    const int word = vertical ? (a.anchor == 1 ? 0 : 1) : (a.anchor == 2 ? 2 : 3);
    static const char* zhWords[] = {"上", "下", "左", "右"};
    static const char* enWords[] = {"\nabove", "\nbelow", "on\nthe left side of", "on\nthe right side of"};
    return chinese ? first + "在" + brk + second + "的" + zhWords[word] + "方"
                   : first + " is " + enWords[word] + " " + second;
}

// Opens the game and rebuilds each question from the text codes it will save. PlayOne decodes
// them, compares the shapes on screen and the sentence with that result, then answers and returns
// the expected record.
class Game18Test : public GameTest {
protected:
    Game_18* Open(const GameData& data, GameMode mode = GameMode::Exam) {
        records = 0;
        g = OpenGame<Game_18>(data, mode);
        return g;
    }

    // The placeholder makes a missing text object fail the comparison instead of being
    // dereferenced.
    std::string Sentence() const { return g->questionText ? g->questionText->text : "<none>"; }
    engine::Node* ShapeNode(const ShapeOnScreen& s) const {
        // Each shape has two nodes: the small circle is Image_Shape_1_s and the large one
        // Image_Shape_1.
        return g->GetNode()->Find("Image_Shape_" + std::to_string(s.shape + 1) + (s.scale == 0 ? "_s" : ""));
    }

    /// The two shapes of a record's "question" ("Cr1,Sy0") at the anchors of its "param_1".
    static std::array<ShapeOnScreen, 2> Decode(const std::string& question, const std::string& param) {
        // Each shape code takes three characters and a comma, so the second starts at offset 4,
        // and the anchor digits sit at 0 and 2. "Cr1,Sy0" with "5,5" gives a large red circle and
        // a small yellow square, both at anchor 5.
        std::array<ShapeOnScreen, 2> s;
        for (int i = 0; i < 2; ++i) {
            const std::string code = question.substr(std::size_t(i) * 4, 3);
            s[std::size_t(i)] = {CodeIndex("CSDT", code[0]), CodeIndex("rybg", code[1]), code[2] - '0',
                                 param[std::size_t(i) * 2] - '0'};
        }
        return s;
    }

    /// Exactly the two shapes are shown, in their colours at their anchors, the small in front.
    void ExpectShapes(const std::array<ShapeOnScreen, 2>& s) {
        int active = 0;
        // Looks at all eight shape nodes, so a shape left over from an earlier question is counted
        // too.
        for (int scale = 0; scale < 2; ++scale)
            for (int shape = 0; shape < 4; ++shape) active += ShapeNode({shape, 0, scale, 0})->ActiveSelf() ? 1 : 0;
        EXPECT_EQ(active, 2);
        const auto& colors = *Game::self->currentGameData.colors;
        for (const ShapeOnScreen& one : s) {
            engine::Node* n = ShapeNode(one);
            ASSERT_TRUE(n->ActiveSelf());
            const engine::Color c = n->GetComponent<engine::Graphic>()->color;
            // The expected colour is read from the game's own data, where rybg index positions 0
            // to 3 select the entry.
            const engine::Color want = *engine::ParseColor(std::string_view(colors[std::size_t(one.color)]));
            EXPECT_NEAR(c.r, want.r, 1e-3);
            EXPECT_NEAR(c.g, want.g, 1e-3);
            const engine::Vec3 at = g->GetNode()->Find("Image_" + std::to_string(one.anchor))->WorldPosition();
            EXPECT_NEAR(n->WorldPosition().x, at.x, 0.01);
            EXPECT_NEAR(n->WorldPosition().y, at.y, 0.01);
        }
        // Only shapes of different size share an anchor, where the large one could cover the
        // small. The higher sibling index is the one in front.
        if (s[0].scale != s[1].scale) {
            const ShapeOnScreen& small = s[0].scale == 0 ? s[0] : s[1];
            const ShapeOnScreen& large = s[0].scale == 0 ? s[1] : s[0];
            EXPECT_GT(ShapeNode(small)->SiblingIndex(), ShapeNode(large)->SiblingIndex());
        }
    }

    /// Plays one sentence: R the right answer, W the wrong one, T nothing until the time limit.
    /// Checks the picture and the sentence; returns the record it must leave.
    JsonValue PlayOne(char what, bool chinese = true) {
        Game* game = Game::self;
        harness.StepSeconds(0.4);
        // Everything the record needs is copied before the answer, because answering may replace
        // the question and raise the level. The record must hold the level at which the sentence
        // was asked.
        const double start = game->QuestionStartTime();
        const int level = g->level;
        const std::string type = g->type, question = g->question, param = g->positionText;
        const std::string wrong = Game_18::errorCodes[std::size_t(g->errorTypeIndex)];
        const std::string right = Game_18::answerCodes[std::size_t(g->answerIndex)];
        const auto shapes = Decode(question, param);
        ExpectShapes(shapes);
        if (type == "S") {
            // A size sentence puts both shapes at the shared anchor 5, one small and one large.
            EXPECT_EQ(param, "5,5");
            EXPECT_NE(shapes[0].scale, shapes[1].scale);
        } else {
            // A scale sum of 2 means both shapes are large, so size gives no hint in a position
            // sentence. The anchors must be an opposite pair, in either order.
            EXPECT_EQ(shapes[0].scale + shapes[1].scale, 2);
            EXPECT_TRUE(param == "1,3" || param == "3,1" || param == "2,4" || param == "4,2") << param;
        }
        // The code * stands for no error, so it must go together with the answer T and with no
        // other.
        EXPECT_EQ(wrong == "*", right == "T");
        // Swapped colours cannot show in a sentence that does not name them, so C is ruled out at
        // level 0.
        if (g->level == 0) {
            EXPECT_NE(wrong, "C");
        }
        EXPECT_EQ(Sentence(), ExpectedSentence(type, shapes[0], shapes[1], wrong, chinese, g->level == 1));
        const std::size_t saved = game->answerJSONs.size();
        double end = 0;
        std::string reaction;
        if (what == 'T') {
            // Ends on the frame that saves the timeout, which is then compared with the reaction
            // limit.
            harness.StepUntil([&] { return game->answerJSONs.size() > saved; }, 1000);
            end = Now();
            EXPECT_NEAR(end - start, game->currentGameData.reaction, FRAME);
        } else {
            // There are two answers, so 1 minus the index is the other one.
            const int tap = what == 'R' ? g->answerIndex : 1 - g->answerIndex;
            end = Tap("Panel_Answer/Button_" + std::to_string(tap + 1));
            reaction = Game_18::answerCodes[std::size_t(tap)];
        }
        EXPECT_EQ(game->answerJSONs.size(), saved + 1);
        const int ms = Ms(end - start);
        // Each record covers a single answer, so the average equals its reaction time. Wrong
        // answers and timeouts both have count 0; only a timeout has an empty reaction.
        return {{"level", level},        {"level_value", 0},  {"type", type},     {"question", question},
                {"param_1", param},      {"wrong", wrong},    {"right", right},   {"reaction", reaction},
                {"index", records++},    {"reaction_ms", ms}, {"average_ms", ms}, {"count", what == 'R' ? 1 : 0},
                {"success", what == 'R'}};
    }

    Game_18* g = nullptr;
    int records = 0;
};

TEST_F(Game18Test, AnExamClimbsToNamedColoursAfterFiveRightOfSixAndEndsAfterFiveWrongInARow) {
    ASSERT_NE(Open(CatalogueRecord(GAME_INDEX)), nullptr);
    Game* game = Game::self;
    std::vector<JsonValue> expected;
    // The first row has five right of six and raises the level; after its fifth answer only four
    // were right. In the second row each wrong answer is followed by a right one, so no long run
    // builds up. The last row gives the five wrong in a row that end the exam.
    const std::string script = "RWRRRR"
                               "RTRRWRRR"
                               "WWTWT";
    PlayScript(script, [&](char what) {
        ASSERT_FALSE(game->IsRunEnded());
        expected.push_back(PlayOne(what));
        // The window rule (five right of the last six) raises the level once, after the sixth.
        EXPECT_EQ(g->level, records >= 6 ? 1 : 0);
    });
    EXPECT_TRUE(game->IsRunEnded());
    ExpectRecords(game->answerJSONs, expected);
}

TEST_F(Game18Test, QuestionsNeverRepeatTheirPicturesAndLevelOneUsesEveryError) {
    ASSERT_NE(Open(CatalogueRecord(GAME_INDEX)), nullptr);
    harness.StepSeconds(0.3);
    std::map<std::string, int> errors;
    int sizeSentences = 0;
    for (int lv = 0; lv < 2; ++lv) {
        // The level is set directly, so both levels get the same number of draws without playing
        // up to the second.
        g->level = lv;
        // Starts empty for each level, so the first question has nothing to repeat.
        std::array<std::string, 2> last;
        for (int i = 0; i < 1500; ++i) {
            g->CreateQuestion();
            const auto s = Decode(g->question, g->positionText);
            // A picture is shape and size without colour: "01" is a large circle. The same two
            // pictures in new colours would therefore still count as a repeat.
            const std::array<std::string, 2> pictures = {std::to_string(s[0].shape) + std::to_string(s[0].scale),
                                                         std::to_string(s[1].shape) + std::to_string(s[1].scale)};
            // Both orders are compared, because the same pair with its places exchanged is also a
            // repeat.
            EXPECT_FALSE((pictures[0] == last[0] && pictures[1] == last[1]) ||
                         (pictures[0] == last[1] && pictures[1] == last[0]));
            EXPECT_NE(s[0].shape, s[1].shape);
            EXPECT_NE(s[0].color, s[1].color);
            last = pictures;
            // The key joins level and error code, so 1C counts colour swaps at level 1.
            errors[std::to_string(lv) + Game_18::errorCodes[std::size_t(g->errorTypeIndex)]]++;
            sizeSentences += g->type == "S" ? 1 : 0;
        }
    }
    // Indexing a map with a missing key creates a zero, so this also holds when the error never
    // came up.
    EXPECT_EQ(errors["0C"], 0);
    for (const char* key : {"0R", "0*", "1R", "1C", "1*"}) EXPECT_GT(errors[key], 200) << key;
    // Of the 3000 sentences, between 40 and 60 percent must be about size, which allows for chance
    // around an even split.
    EXPECT_GT(sizeSentences, 1200);
    EXPECT_LT(sizeSentences, 1800);
}

TEST_F(Game18Test, TheClockSavesAnUnansweredSentence) {
    GameData data = CatalogueRecord(GAME_INDEX);
    // A five-second exam, so the clock runs out soon after the last answer below.
    data.second = 5;
    ASSERT_NE(Open(data), nullptr);
    Game* game = Game::self;
    std::vector<JsonValue> expected;
    while (Now() < 3.5) expected.push_back(PlayOne('R'));
    harness.StepSeconds(0.2);
    // Read while the sentence is still open. Its record differs from a timeout by count -1 instead
    // of 0 and by a reaction time of 0. The index is not advanced, since no record follows.
    JsonValue open = {{"level", g->level},
                      {"level_value", 0},
                      {"type", g->type},
                      {"question", g->question},
                      {"param_1", g->positionText},
                      {"wrong", Game_18::errorCodes[std::size_t(g->errorTypeIndex)]},
                      {"right", Game_18::answerCodes[std::size_t(g->answerIndex)]},
                      {"reaction", ""},
                      {"index", records},
                      {"reaction_ms", 0},
                      {"average_ms", 0},
                      {"count", -1},
                      {"success", false}};
    // The clock must run out before this sentence reaches its own time limit, or an ordinary
    // timeout record would be saved instead.
    harness.StepUntil([&] { return game->IsRunEnded(); }, 400);
    ASSERT_TRUE(game->IsRunEnded());
    expected.push_back(open);
    ExpectRecords(game->answerJSONs, expected);
}

TEST_F(Game18Test, PractiseShowsThreeFixedSentencesAndTheRightAnswerAfterAMistake) {
    const char* sentences[] = {"正方形在三角形的上方", "菱形在圓形的右方", "正方形比圓形大"};
    // Index of the right button for each sentence; it also picks the highlight, Image_1_Back for
    // index 0.
    const int answers[] = {0, 1, 0};
    const struct {
        const char* name;
        std::string play; // R right, W wrong (then Next), T timeout (then Next)
    } cases[] = {{"all right", "RRR"}, {"wrong, timeout, wrong", "WTW"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(Open(CatalogueRecord(GAME_INDEX), GameMode::Practise), nullptr);
        Game* game = Game::self;
        EXPECT_TRUE(Shown("Image_Practise"));
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            harness.StepSeconds(0.4);
            EXPECT_EQ(Sentence(), sentences[i]);
            EXPECT_EQ(g->answerIndex, answers[i]);
            const std::size_t saved = game->answerJSONs.size();
            // R goes straight to the next sentence. W and T both stop at the highlight and need
            // the next button, so they share the branch below.
            const char what = c.play[std::size_t(i)];
            const std::string tip = "Image_" + std::to_string(answers[i] + 1) + "_Back";
            if (what == 'R') {
                Tap("Panel_Answer/Button_" + std::to_string(answers[i] + 1));
                EXPECT_EQ(game->answerJSONs.size(), saved + 1);
            } else {
                // A wrong tap uses button 2 minus the index: for answer 0 that is Button_2, for
                // answer 1 it is Button_1.
                if (what == 'T') harness.StepSeconds(game->currentGameData.reaction + 0.1);
                else Tap("Panel_Answer/Button_" + std::to_string(2 - answers[i]));
                // A mistake or timeout in practice leaves no record, while a right answer does.
                EXPECT_EQ(game->answerJSONs.size(), saved);
                EXPECT_TRUE(g->GetNode()->Find(tip)->ActiveSelf());
                EXPECT_TRUE(g->GetNode()->Find("Button_Next")->ActiveSelf());
                // The answers are locked while the highlight shows, so the sentence cannot be
                // answered a second time.
                EXPECT_FALSE(g->answerBtns[0]->IsInteractable());
                harness.StepSeconds(10); // the answer stays until Next
                EXPECT_EQ(Sentence(), sentences[i]);
                Tap("Button_Next");
                EXPECT_FALSE(g->GetNode()->Find(tip)->ActiveSelf());
                EXPECT_FALSE(g->GetNode()->Find("Button_Next")->ActiveSelf());
            }
            // The game stays active after the first two sentences and closes with the third,
            // whether that was answered right or left through the next button.
            EXPECT_EQ(g->GetNode()->ActiveSelf(), i < 2);
        }
        ASSERT_TRUE(Shown("Panel_Practise/Card/Button_Start"));
        StartExamFromPrompt(g->GetNode());
        EXPECT_EQ(Game::mode, GameMode::Exam);
        // The practice records must be gone before the exam starts, and the level must be back at
        // 0.
        EXPECT_EQ(game->GetAnswerSize(), 0);
        EXPECT_EQ(g->level, 0);
        // The exam continues in the same game object without Open, so the index count is cleared
        // by hand.
        records = 0;
        ExpectRecords(game->answerJSONs, {PlayOne('R')});
    }
}

TEST_F(Game18Test, Screenshots) {
    for (const std::string language : {"Chinese", "English"}) {
        SCOPED_TRACE(language);
        ScreenLanguage words(language);
        engine::Settings::Current().SetString(Define::PP_Language, language);
        const bool chinese = language == "Chinese";
        ASSERT_NE(Open(CatalogueRecord(GAME_INDEX, ScreenLanguage::CatalogueLanguage(language))), nullptr);
        EXPECT_EQ(g->questionText->fontSize, chinese ? 90 : 65);
        PlayOne('R', chinese);
        harness.StepSeconds(0.3);
        SaveShot(harness, "game18", "exam_level0_" + language);
        // Level 1 names the colours; shots of a size and a position sentence.
        g->SetLevel(1);
        // The sentence on screen was made at level 0 and names no colours, while PlayOne expects
        // them at level 1. A new question is needed before it is called again.
        g->CreateQuestion();
        bool size = false, position = false;
        // The kind of sentence is drawn by chance, so the loop plays on until one of each has been
        // pictured.
        while (!size || !position) {
            harness.StepSeconds(0.3);
            const bool isSize = g->type == "S";
            // Takes a shot only of the first sentence of each kind.
            if ((isSize && !size) || (!isSize && !position)) {
                SaveShot(harness, "game18", std::string("exam_level1_") + (isSize ? "size_" : "position_") + language);
                (isSize ? size : position) = true;
            }
            // Right answers bring the next sentence without building the run of mistakes that
            // would end the exam.
            PlayOne('R', chinese);
        }
        ASSERT_NE(Open(CatalogueRecord(GAME_INDEX, ScreenLanguage::CatalogueLanguage(language)), GameMode::Practise),
                  nullptr);
        harness.StepSeconds(0.4);
        // The first practice sentence has answer index 0, so Button_2 is a mistake and brings up
        // the highlight and the next button.
        Tap("Panel_Answer/Button_2");
        harness.StepSeconds(0.3);
        SaveShot(harness, "game18", "practice_answer_" + language);
        EXPECT_EQ(g->GetNode()->Find("Button_Next/Text")->GetComponent<engine::Text>()->text,
                  chinese ? "下一題" : "Next");
    }
}

} // namespace
} // namespace gametest
