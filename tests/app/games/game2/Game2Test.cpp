// Game 2: the colour table and its fallbacks, whole exams played by tapping cards (right, wrong,
// timed out) through both level changes to the threshold and to the clock, every record checked
// field by field, the practice with its hint and next button, and screenshots in both languages.
#include "app/games/support/ExpectRecords.h"
#include "app/games/support/GameFixture.h"

#include "Language/LanguageInfo.h"
#include "Language/LanguageService.h"
#include "Scripts/Game/Game_2.h"
#include "platform/Settings.h"
#include "testing/Screenshot.h"
#include "ui/Button.h"
#include "ui/Graphic.h"
#include "ui/Text.h"

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace gametest {
namespace {

using engine::JsonValue;

constexpr int INDEX = 1;
constexpr double REVEAL_SECONDS = 0.4;

TEST(Game2Colors, TheTableTakesTheRecordsListsOnlyWhenComplete) {
    using Strings = std::optional<std::vector<std::string>>;
    const Strings five = std::vector<std::string>{"#111111", "#222222", "#333333", "#444444", "#555555"};
    const Strings ten = std::vector<std::string>{"a", "b", "c", "d", "e", "A", "B", "C", "D", "E"};
    const struct {
        const char* name;
        Strings colors, texts;
        const char* language;
        std::string firstHex, firstWord, lastWord;
    } cases[] = {
        {"defaults in Chinese", std::nullopt, std::nullopt, "Chinese", "#F46464", "紅", "黑"},
        {"defaults in English", std::nullopt, std::nullopt, "English", "#F46464", "RED", "BLACK"},
        {"the record's lists", five, ten, "Chinese", "#111111", "a", "e"},
        {"the record's words in English", five, ten, "English", "#111111", "A", "E"},
        {"four colours fall back", std::vector<std::string>{"#111111", "#222222", "#333333", "#444444"}, ten, "Chinese",
         "#F46464", "a", "e"},
        {"nine words fall back", five, std::vector<std::string>(9, "x"), "English", "#111111", "RED", "BLACK"},
        {"an unreadable colour falls back alone",
         std::vector<std::string>{"red", "#222222", "#333333", "#444444", "#555555"}, std::nullopt, "Chinese",
         "#F46464", "紅", "黑"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto table = Game_2::BuildColorTable(c.colors, c.texts, c.language);
        ASSERT_EQ(table.size(), 5u);
        EXPECT_EQ(table[0].hex, c.firstHex);
        EXPECT_EQ(table[0].text, c.firstWord);
        EXPECT_EQ(table[4].text, c.lastWord);
        const char* codes[] = {"R", "B", "Y", "G", "K"};
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(table[std::size_t(i)].textCode, codes[i]);
            EXPECT_EQ(table[std::size_t(i)].colorCode, codes[i]);
        }
    }
    EXPECT_EQ(Game_2::BuildColorTable(five, ten, "Chinese")[1].hex, "#222222");
}

class Game2Test : public GameTest {
protected:
    void TearDown() override { GameTest::TearDown(); }

    Game_2* Open(GameMode mode = GameMode::Exam, int second = -1, const std::string& tag = "zh-TW") {
        GameData data = CatalogueRecord(INDEX, tag);
        if (second >= 0) data.second = second;
        base = data.reaction;
        records = 0;
        g = OpenGame<Game_2>(data, mode);
        // The screen's reveal takes the taps until it has played.
        if (g) harness.StepSeconds(REVEAL_SECONDS);
        return g;
    }

    void UseLanguage(const std::string& language) {
        engine::Settings::Current().SetString(Define::PP_Language, language);
        ASSERT_TRUE(Lang::Instance()->LoadAsset(language));
        LanguageService::Instance().SetLanguage(LanguageInfo(language));
    }

    bool GameShown(const std::string& path) const { return g->GetNode()->Find(path)->ActiveInHierarchy(); }
    engine::Node* Card(int i) const { return g->cards[std::size_t(i)].Get(); }
    engine::Color TileOf(int i) const { return g->cardImages[std::size_t(i)]->GetComponent<engine::Graphic>()->color; }
    std::string WordOf(int i) const { return g->cardTexts[std::size_t(i)]->GetComponent<engine::Text>()->text; }

    /// The table entry whose colour `c` is.
    const Game_2::ColorInfo& EntryOfColor(engine::Color c) const {
        for (const auto& info : g->colorInfos)
            if (info.color == c) return info;
        ADD_FAILURE() << "a tile colour outside the table";
        return g->colorInfos[0];
    }

    /// The cards in play show one mismatched card at answerIndex, the others their own colours, no
    /// colour twice; the borders follow the tiles; the codes are those of the question.
    void ExpectFairCards() {
        std::set<std::string> colors;
        for (int i = 0; i < g->currentCardSize; ++i) {
            SCOPED_TRACE("card " + std::to_string(i));
            EXPECT_TRUE(Card(i)->ActiveInHierarchy());
            const auto& tile = EntryOfColor(TileOf(i));
            EXPECT_EQ(Card(i)->GetComponent<engine::Graphic>()->color, TileOf(i));
            EXPECT_TRUE(colors.insert(tile.colorCode).second);
            const bool matches = WordOf(i) == tile.text;
            EXPECT_EQ(matches, i != g->answerIndex);
            EXPECT_EQ(g->CardCodes()[std::size_t(i)], i == g->answerIndex ? g->question : tile.textCode);
            if (i == g->answerIndex) {
                EXPECT_EQ(g->type, tile.colorCode);
                EXPECT_NE(g->type, g->question);
            }
        }
        for (int i = g->currentCardSize; i < Game_2::CARD_COUNT; ++i) EXPECT_FALSE(Card(i)->ActiveInHierarchy()) << i;
    }

    /// Plays the open question: R the answer card, W another card, T nothing until the limit.
    /// Returns the record it must leave.
    JsonValue PlayOne(char what) {
        Game* game = Game::self;
        ExpectFairCards();
        const int cards = g->currentCardSize;
        EXPECT_FLOAT_EQ(game->currentGameData.reaction, base * float(cards + 1));
        const double start = game->QuestionStartTime();
        const JsonValue head = {
            {"level", g->level}, {"level_value", cards}, {"type", g->type}, {"question", g->question}};
        std::string reaction;
        double end = 0;
        if (what == 'T') {
            const std::size_t saved = game->answerJSONs.size();
            harness.StepUntil([&] { return game->answerJSONs.size() > saved; }, 2000);
            end = Now();
            EXPECT_NEAR(end - start, base * float(cards + 1), FRAME);
        } else {
            const int card = what == 'R' ? g->answerIndex : (g->answerIndex + 1) % cards;
            reaction = g->CardCodes()[std::size_t(card)];
            end = Tap(Card(card));
        }
        const int ms = Ms(end - start);
        JsonValue record = head;
        record["reaction"] = reaction;
        record["index"] = records++;
        record["reaction_ms"] = ms;
        record["average_ms"] = ms;
        record["count"] = what == 'R' ? 1 : 0;
        record["success"] = what == 'R';
        return record;
    }

    Game_2* g = nullptr;
    float base = 0;
    int records = 0;
};

TEST_F(Game2Test, AnExamClimbsFromTwoToFourCardsAndEndsOnFiveWrongInARow) {
    ASSERT_NE(Open(), nullptr);
    Game* game = Game::self;
    ASSERT_FLOAT_EQ(base, 1.5f);
    EXPECT_EQ(g->level, 0);
    // Window 10, count 8: the level rises on the tenth answer when eight of ten are right, and the
    // window starts again; then five wrong first responses in a row end the run.
    const struct {
        const char* play;
        int levelAfter;
    } phases[] = {
        {"RRWRRRTRRR", 1},   // 8 of 10
        {"RWRRWRRTRRRR", 2}, // at 7 of 10 after ten answers, 8 of the last 10 after twelve
        {"RRRRRRRRRRRR", 2}, // the top level stays
        {"WWTWW", 2},        // the threshold
    };
    std::vector<JsonValue> expected;
    for (const auto& phase : phases) {
        PlayScript(phase.play, [&](char what) {
            ASSERT_FALSE(game->IsRunEnded());
            expected.push_back(PlayOne(what));
        });
        EXPECT_EQ(g->level, phase.levelAfter) << phase.play;
    }
    EXPECT_TRUE(game->IsRunEnded());
    EXPECT_EQ(g->level, 2);
    ASSERT_EQ(game->answerJSONs.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(game->answerJSONs[i].dump(), expected[i].dump()) << i;
    // Each phase's last record is at the level before its change; the next one after it.
    EXPECT_EQ(game->answerJSONs[9]["level"], 0);
    EXPECT_EQ(game->answerJSONs[10]["level"], 1);
    EXPECT_EQ(game->answerJSONs[21]["level"], 1);
    EXPECT_EQ(game->answerJSONs[22]["level_value"], 4);
}

TEST_F(Game2Test, TheClockEndsAnExamAndSavesTheOpenQuestion) {
    ASSERT_NE(Open(GameMode::Exam, 3), nullptr);
    Game* game = Game::self;
    PlayOne('R');
    const JsonValue head = {{"level", 0}, {"level_value", 2}, {"type", g->type}, {"question", g->question}};
    harness.StepUntil([&] { return game->IsRunEnded(); }, 64 * 10);
    ASSERT_TRUE(game->IsRunEnded());
    ASSERT_EQ(game->answerJSONs.size(), 2u);
    const JsonValue& last = game->answerJSONs[1];
    for (const char* key : {"level", "level_value", "type", "question"}) EXPECT_EQ(last[key], head[key]) << key;
    EXPECT_EQ(last["reaction"], "");
    EXPECT_EQ(last["reaction_ms"], 0);
    EXPECT_EQ(last["count"], -1);
    EXPECT_EQ(last["success"], false);
}

TEST_F(Game2Test, PractiseHasTwoFixedQuestionsAndAWrongOneWaitsForNext) {
    const struct {
        const char* name;
        const char* play;
    } cases[] = {{"right twice", "RR"}, {"wrong, then a timeout", "WT"}, {"timeout, then right", "TR"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(Open(GameMode::Practise), nullptr);
        Game* game = Game::self;
        EXPECT_TRUE(Shown("Image_Practise"));
        EXPECT_FALSE(Shown("Text_Time"));
        const auto& table = g->colorInfos;
        // Question 1: entry 0 as it is; the word of entry 2 in the colour of entry 3.
        // Question 2: entry 2; the word of entry 3 in the colour of entry 1; entry 0.
        const std::vector<std::vector<std::pair<int, int>>> fixed = {{{0, 0}, {2, 3}}, {{2, 2}, {3, 1}, {0, 0}}};
        for (std::size_t q = 0; q < 2; ++q) {
            SCOPED_TRACE("question " + std::to_string(q + 1));
            ASSERT_EQ(g->currentCardSize, int(fixed[q].size()));
            EXPECT_EQ(g->answerIndex, 1);
            for (std::size_t i = 0; i < fixed[q].size(); ++i) {
                EXPECT_EQ(WordOf(int(i)), table[std::size_t(fixed[q][i].first)].text);
                EXPECT_EQ(TileOf(int(i)), table[std::size_t(fixed[q][i].second)].color);
            }
            ExpectFairCards();
            const char what = c.play[q];
            // The practice keeps the record's own limit.
            EXPECT_FLOAT_EQ(game->currentGameData.reaction, base);
            if (what == 'R') {
                Tap(Card(1));
                continue;
            }
            if (what == 'W') Tap(Card(0));
            else harness.StepSeconds(base + 0.1);
            // The answer card is framed, the cards hold, and the practice waits for the next button.
            EXPECT_TRUE(g->cardTips[1]->ActiveInHierarchy());
            EXPECT_FALSE(Card(0)->GetComponent<engine::Button>()->interactable);
            ASSERT_TRUE(GameShown("Button_Next"));
            harness.StepSeconds(5);
            EXPECT_TRUE(GameShown("Button_Next"));
            Tap("Button_Next");
            EXPECT_FALSE(GameShown("Button_Next"));
            EXPECT_FALSE(g->cardTips[1]->ActiveInHierarchy());
            EXPECT_TRUE(Card(0)->GetComponent<engine::Button>()->interactable);
        }
        EXPECT_FALSE(g->GetNode()->ActiveSelf());
        ASSERT_TRUE(Shown("Panel_Practise/Card/Button_Start"));

        // The exam starts at two cards with its own limit and a fresh record.
        StartExamFromPrompt(g->GetNode());
        EXPECT_EQ(Game::mode, GameMode::Exam);
        EXPECT_EQ(game->GetAnswerSize(), 0);
        EXPECT_EQ(g->level, 0);
        EXPECT_FALSE(GameShown("Panel/Panel_2"));
        const JsonValue record = PlayOne('R');
        EXPECT_EQ(game->answerJSONs[0].dump(), record.dump());
    }
}

TEST_F(Game2Test, ScreenshotsInBothLanguages) {
    const auto dir = std::filesystem::path(TRAIN_BIN_DIR) / ".." / "screenshots" / "game2";
    for (const char* language : {"Chinese", "English"}) {
        SCOPED_TRACE(language);
        UseLanguage(language);
        const std::string tag = std::string(language) == "Chinese" ? "zh-TW" : "en";
        ASSERT_NE(Open(GameMode::Practise, -1, tag), nullptr);
        Tap(Card(0));
        ASSERT_TRUE(
            engine::SaveScreenshot(harness.GetEngine(), dir / (std::string("practise_hint_") + language + ".png")));
        ASSERT_NE(Open(GameMode::Exam, -1, tag), nullptr);
        PlayScript("RRRRRRRRRR", [&](char what) { PlayOne(what); });
        ASSERT_EQ(g->currentCardSize, 3);
        ASSERT_TRUE(
            engine::SaveScreenshot(harness.GetEngine(), dir / (std::string("exam_three_") + language + ".png")));
        PlayScript("RRRRRRRRRR", [&](char what) { PlayOne(what); });
        ASSERT_EQ(g->currentCardSize, 4);
        const int expectedSize = std::string(language) == "Chinese" ? 160 : Game_2::LATIN_FONT_SIZE;
        EXPECT_EQ(g->cardTexts[0]->GetComponent<engine::Text>()->fontSize, expectedSize);
        ASSERT_TRUE(engine::SaveScreenshot(harness.GetEngine(), dir / (std::string("exam_") + language + ".png")));
        const std::string hint = g->GetNode()->Find("Text_Hint")->GetComponent<engine::Text>()->text;
        EXPECT_EQ(hint, std::string(language) == "Chinese" ? "點出文字和顏色不一樣的卡片"
                                                           : "Tap the card whose word does not match its color");
    }
}

} // namespace
} // namespace gametest
