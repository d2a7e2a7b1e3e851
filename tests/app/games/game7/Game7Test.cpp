// Game 7: whole runs played by memorising the coloured cards, pressing Start and tapping the cards
// in the order of the colour slots: right and wrong layouts through every level, every record
// checked field by field, the run's end by the clock while memorising or mid-layout, a per-layout
// time limit that changes nothing, and screenshots in both languages.
#include "app/games/support/ExpectRecords.h"
#include "app/games/support/GameFixture.h"

#include "Language/LanguageInfo.h"
#include "Language/LanguageService.h"
#include "Scripts/Game/Game_7.h"
#include "testing/Screenshot.h"
#include "ui/Button.h"
#include "ui/Graphic.h"
#include "ui/GridLayoutGroup.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace gametest {
namespace {

using engine::JsonValue;

class Game7Test : public GameTest {
protected:
    void TearDown() override { GameTest::TearDown(); }

    static GameData Record(int second = -1, const std::string& language = "zh-TW") {
        GameData data = CatalogueRecord(6, language);
        if (second >= 0) data.second = second;
        return data;
    }

    Game_7* Open(const GameData& data, GameMode mode = GameMode::Exam) {
        records = 0;
        g = OpenGame<Game_7>(data, mode);
        // The screen takes taps once it has faded in.
        if (g) harness.StepSeconds(0.5);
        return g;
    }

    void UseLanguage(const std::string& language) {
        ASSERT_TRUE(Lang::Instance()->LoadAsset(language));
        LanguageService::Instance().SetLanguage(LanguageInfo(language));
    }

    /// Presses Start after `seconds` of memorising and steps until the cards take taps.
    void PressStart(double seconds) {
        harness.StepSeconds(seconds);
        pressed = Tap("Button_Start");
        ASSERT_TRUE(harness.StepUntil([&] { return g->isStart; }, 200));
    }

    /// The card to tap for each slot in order: the lowest-numbered unused card of its colour.
    std::vector<int> RightTaps() const {
        std::vector<int> taps;
        std::set<int> used;
        for (int color : g->answerIndexs)
            for (int c = 0; c < g->currentCardSize; ++c)
                if (!used.count(c) && g->questionIndexs[std::size_t(c)] == color) {
                    taps.push_back(c);
                    used.insert(c);
                    break;
                }
        return taps;
    }

    /// The codes of the cards' colours, card by card.
    std::string Remember() const {
        std::string codes;
        for (int c = 0; c < g->currentCardSize; ++c)
            codes += Game_7::colorCodes[std::size_t(g->questionIndexs[std::size_t(c)])];
        return codes;
    }

    /// Plays one layout: R every slot right, W a card of another colour first, P the first slot
    /// right and then a wrong card (where one is left).
    /// Returns the record it must leave.
    JsonValue PlayOne(char what) {
        Game* game = Game::self;
        const int level = g->level, cards = g->currentCardSize;
        const std::string question = g->question, remember = Remember();
        EXPECT_EQ(remember, g->rememberCodes);
        EXPECT_EQ(g->type, cards == g->currentColorSize ? "S" : "D");
        const double dealt = g->rememberTime;
        PressStart(0.25 * (1 + records % 4));
        if (::testing::Test::HasFatalFailure()) return {};
        const double start = game->QuestionStartTime();
        const int rememberMs = int(g->rememberTime);
        // Timed by the clock of the frame that takes the tap.
        EXPECT_NEAR(rememberMs, (pressed - dealt) * 1000, FRAME * 1000);
        for (int c = 0; c < cards; ++c)
            EXPECT_EQ(g->cards[std::size_t(c)]->GetComponent<engine::Graphic>()->color, Game_7::HIDDEN_COLOR) << c;

        const std::vector<int> right = RightTaps();
        auto wrongCard = [&](int slot) {
            for (int c = 0; c < cards; ++c)
                if (g->questionIndexs[std::size_t(c)] != g->answerIndexs[std::size_t(slot)] &&
                    std::find(right.begin(), right.begin() + slot, c) == right.begin() + slot)
                    return c;
            ADD_FAILURE() << "no card of another colour";
            return 0;
        };
        std::vector<int> taps;
        if (what == 'R') taps = right;
        if (what == 'W') taps = {wrongCard(0)};
        if (what == 'P') taps = {right[0], wrongCard(1)};
        std::string reaction;
        double end = 0;
        for (int c : taps) {
            end = Tap(g->cards[std::size_t(c)].Get());
            reaction += std::to_string(c + 1);
        }
        const int ms = Ms(end - start);
        const bool success = what == 'R';
        return {{"level", level},
                {"level_value", cards},
                {"type", cards == Game_7::ColorsOfLevel(level) ? "S" : "D"},
                {"remember", remember},
                {"question", question},
                {"reaction", reaction},
                {"remember_ms", rememberMs},
                {"index", records++},
                {"reaction_ms", ms},
                {"average_ms", ms / int(reaction.size())},
                {"count", success ? 1 : 0},
                {"success", success}};
    }

    void Screenshot(const std::string& name) {
        const auto dir = std::filesystem::path(TRAIN_BIN_DIR) / ".." / "screenshots" / "game7";
        ASSERT_TRUE(engine::SaveScreenshot(harness.GetEngine(), dir / (name + ".png")));
    }

    Game_7* g = nullptr;
    int records = 0;
    double pressed = 0;
};

TEST_F(Game7Test, QuestionCodeListsACardPerSlotAndBothOrdersWhereAColourRepeats) {
    const struct {
        std::vector<int> slots, cards;
        const char* code;
    } cases[] = {
        {{0, 0, 1}, {0, 1, 0}, "132,312"},    {{1, 0, 0}, {0, 0, 1}, "312,321"},         {{2, 0, 1}, {0, 1, 2}, "312"},
        {{3, 1, 0, 2}, {0, 1, 2, 3}, "4213"}, {{0, 1, 0, 2}, {2, 0, 1, 0}, "2341,4321"},
    };
    for (const auto& c : cases) EXPECT_EQ(Game_7::QuestionCode(c.slots, c.cards), c.code);
}

TEST_F(Game7Test, AnExamClimbsEveryThirdRightLayoutToFourColoursAndEndsWithTheClock) {
    ASSERT_NE(Open(Record()), nullptr);
    Game* game = Game::self;
    EXPECT_EQ(g->levelCondition, 3);
    const auto* grid = g->GetNode()->Find("Panel")->GetComponent<engine::GridLayoutGroup>();

    const struct {
        const char* play;
        int cards, colors, columns;
    } levels[] = {{"RRWWR", 3, 2, 3}, {"RPRR", 3, 3, 3}, {"RRWR", 4, 3, 2}, {"RWPR", 4, 4, 2}};
    std::vector<JsonValue> expected;
    for (int lv = 0; lv < 4; ++lv) {
        SCOPED_TRACE("level " + std::to_string(lv));
        const auto& l = levels[lv];
        EXPECT_EQ(g->level, lv);
        EXPECT_EQ(g->currentCardSize, l.cards);
        EXPECT_EQ(g->currentColorSize, l.colors);
        EXPECT_EQ(grid->constraintCount, l.columns);
        for (int c = 0; c < Game_7::CARD_COUNT; ++c)
            EXPECT_EQ(g->cards[std::size_t(c)]->ActiveSelf(), c < l.cards) << c;
        for (char what : std::string(l.play)) {
            // The colours in use: exactly `colors` distinct, each on a card and in a slot.
            std::set<int> onCards(g->questionIndexs.begin(), g->questionIndexs.end());
            EXPECT_EQ(int(onCards.size()), l.colors);
            EXPECT_EQ(onCards, std::set<int>(g->answerIndexs.begin(), g->answerIndexs.end()));
            expected.push_back(PlayOne(what));
            ASSERT_FALSE(::testing::Test::HasFatalFailure());
            if (what != 'R') {
                // A wrong tap hides the slots and deals the next layout at once.
                for (const engine::NodeRef& slot : g->cardTops)
                    EXPECT_EQ(slot->GetComponent<engine::Graphic>()->color.a, 0.f);
                EXPECT_TRUE(g->IsRemembering());
            }
        }
    }
    // The top level stays; the clock ends the run while the next layout is being memorised.
    EXPECT_EQ(g->level, 3);
    const std::string question = g->question, remember = g->rememberCodes;
    ASSERT_TRUE(harness.StepUntil([&] { return game->IsRunEnded(); }, 120 * 64));
    expected.push_back({{"level", 3},
                        {"level_value", 4},
                        {"type", "S"},
                        {"remember", remember},
                        {"question", question},
                        {"reaction", ""},
                        {"remember_ms", 0},
                        {"index", records},
                        {"reaction_ms", 0},
                        {"average_ms", 0},
                        {"count", -1},
                        {"success", false}});
    ASSERT_EQ(game->answerJSONs.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(game->answerJSONs[i].dump(), expected[i].dump()) << i;
}

TEST_F(Game7Test, TheClockSavesAnOpenLayoutWithItsTapsAndMemorisingTime) {
    ASSERT_NE(Open(Record(3)), nullptr);
    Game* game = Game::self;
    const std::string question = g->question;
    PressStart(0.5);
    const int rememberMs = int(g->rememberTime);
    const int first = [&] {
        for (int c = 0; c < g->currentCardSize; ++c)
            if (g->questionIndexs[std::size_t(c)] == g->answerIndexs[0]) return c;
        return -1;
    }();
    Tap(g->cards[std::size_t(first)].Get());
    ASSERT_TRUE(harness.StepUntil([&] { return game->IsRunEnded(); }, 5 * 64));
    ASSERT_EQ(game->answerJSONs.size(), 1u);
    const JsonValue& record = game->answerJSONs[0];
    EXPECT_EQ(record["question"], question);
    EXPECT_EQ(record["reaction"], std::to_string(first + 1));
    EXPECT_EQ(record["remember_ms"], rememberMs);
    EXPECT_EQ(record["count"], -1);
    EXPECT_EQ(record["success"], false);
}

TEST_F(Game7Test, ATimeLimitTapsBeforeStartAndALevelCountOfZeroChangeNothing) {
    GameData data = Record();
    data.reaction = 2;
    data.level = 0;
    ASSERT_NE(Open(data), nullptr);
    Game* game = Game::self;
    // Taps while memorising are not answers; waiting past the limit judges nothing.
    Tap(g->cards[0].Get());
    EXPECT_EQ(g->reaction, "");
    harness.StepSeconds(5);
    Tap("Button_Start");
    harness.StepSeconds(5);
    ASSERT_TRUE(g->isStart);
    EXPECT_EQ(game->GetAnswerSize(), 0);
    for (int c : RightTaps()) Tap(g->cards[std::size_t(c)].Get());
    ASSERT_EQ(game->GetAnswerSize(), 1);
    EXPECT_EQ(game->answerJSONs[0]["success"], true);
    records = 1;
    for (int i = 0; i < 3; ++i) PlayOne('R');
    EXPECT_EQ(game->rightCount, 4);
    EXPECT_EQ(g->level, 0);
}

TEST_F(Game7Test, AtTwoColoursOnThreeCardsEitherCardOfTheRepeatedColourIsTaken) {
    ASSERT_NE(Open(Record()), nullptr);
    Game* game = Game::self;
    for (int round = 0; round < 2; ++round) {
        // The repeated colour's cards, the highest first in one round, in the other order next.
        std::vector<int> taps = RightTaps();
        std::vector<int> highest;
        std::set<int> used;
        for (int color : g->answerIndexs)
            for (int c = g->currentCardSize - 1; c >= 0; --c)
                if (!used.count(c) && g->questionIndexs[std::size_t(c)] == color) {
                    highest.push_back(c);
                    used.insert(c);
                    break;
                }
        const std::string question = g->question;
        std::string code;
        for (int c : highest) code += std::to_string(c + 1);
        EXPECT_NE(question.find("," + code), std::string::npos) << question;
        PressStart(0.3);
        for (int c : round == 0 ? highest : taps) Tap(g->cards[std::size_t(c)].Get());
        ASSERT_EQ(game->GetAnswerSize(), round + 1);
        EXPECT_EQ(game->answerJSONs[std::size_t(round)]["success"], true);
    }
}

TEST_F(Game7Test, ScreensInBothLanguagesWhileMemorisingAndAnswering) {
    for (const char* language : {"Chinese", "English"}) {
        SCOPED_TRACE(language);
        UseLanguage(language);
        ASSERT_NE(Open(Record(-1, std::string(language) == "English" ? "en" : "zh-TW")), nullptr);
        // Up to the four-card level, then a layout memorised and one being answered.
        for (int i = 0; i < 6; ++i) PlayOne('R');
        ASSERT_EQ(g->currentCardSize, 4);
        harness.StepSeconds(0.5);
        Screenshot(std::string("exam_") + language + "_memorising");
        const std::string remember = g->GetNode()->Find("Text_Remember")->GetComponent<engine::Text>()->text;
        PressStart(0.2);
        Tap(g->cards[std::size_t(RightTaps()[0])].Get());
        harness.StepSeconds(0.4);
        Screenshot(std::string("exam_") + language + "_answering");
        const std::string order = g->GetNode()->Find("Text_Order")->GetComponent<engine::Text>()->text;
        EXPECT_TRUE(g->GetNode()->Find("Text_Order")->ActiveSelf());
        EXPECT_FALSE(g->GetNode()->Find("Text_Remember")->ActiveSelf());
        if (std::string(language) == "English") {
            EXPECT_EQ(remember, "Remember where each color is, then press Start");
            EXPECT_EQ(order, "Tap the cards in the order of the colors above");
        } else {
            EXPECT_EQ(remember, "記住每個顏色的位置，再按開始");
            EXPECT_EQ(order, "依上方顏色的順序點擊卡片");
        }
    }
}

} // namespace
} // namespace gametest
