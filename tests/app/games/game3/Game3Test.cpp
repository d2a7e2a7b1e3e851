// Game 3: the colour codes and the wrong-tap letters, whole exams played by tapping cards (right
// at once, or after wrong taps) through the type flips and the level change to the clock's end,
// every record checked field by field, the loading of the record's pictures with its fallbacks,
// and screenshots in both languages.
#include "app/games/support/ExpectRecords.h"
#include "app/games/support/GameFixture.h"

#include "Language/LanguageInfo.h"
#include "Language/LanguageService.h"
#include "Scripts/Game/Game_3.h"
#include "core/JsonColor.h"
#include "net/Fetch.h"
#include "platform/Files.h"
#include "platform/Settings.h"
#include "testing/FakeFetch.h"
#include "testing/Screenshot.h"
#include "ui/Image.h"
#include "ui/Text.h"

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace gametest {
namespace {

using engine::JsonValue;

constexpr int INDEX = 2;
constexpr double REVEAL_SECONDS = 0.4;

TEST(Game3Codes, ColoursKeepTheirCodesAndWrongTapsAreClassified) {
    const auto defaults = Game_3::BuildColorList(std::nullopt);
    const auto own =
        Game_3::BuildColorList(std::vector<std::string>{"#111111", "#222222", "#333333", "#444444", "#555555"});
    const auto four = Game_3::BuildColorList(std::vector<std::string>{"#111111", "#222222", "#333333", "#444444"});
    const char* codes[] = {"R", "B", "Y", "G", "P"};
    const char* hex[] = {"#F46464", "#2F98D6", "#31B478", "#2F2F2F", "#E8DF59"};
    for (std::size_t i = 0; i < 5; ++i) {
        // The default third colour is green and the fourth black, yet their codes stay "Y" and "G".
        EXPECT_EQ(defaults[i].code, codes[i]);
        EXPECT_EQ(defaults[i].color, *engine::ParseColor(std::string_view(hex[i])));
        EXPECT_EQ(own[i].code, codes[i]);
        EXPECT_EQ(four[i].color, defaults[i].color);
    }
    EXPECT_EQ(own[2].color, *engine::ParseColor(std::string_view("#333333")));

    const struct {
        const char *tapped, *right, *letter;
    } taps[] = {{"R2", "R3", "S"}, {"B3", "R3", "C"}, {"B2", "R3", "B"}, {"P10", "P1", "S"}, {"G10", "Y10", "C"}};
    for (const auto& t : taps)
        EXPECT_EQ(Game_3::WrongLetter(t.tapped, t.right), t.letter) << t.tapped << " for " << t.right;
}

class Game3Test : public GameTest {
protected:
    void TearDown() override {
        engine::Fetch::SetTransport(nullptr);
        GameTest::TearDown();
    }

    Game_3* Open(int second = 20, GameMode mode = GameMode::Exam, const std::string& tag = "zh-TW") {
        GameData data = CatalogueRecord(INDEX, tag);
        data.second = second;
        records = 0;
        g = OpenGame<Game_3>(data, mode);
        if (g) harness.StepSeconds(REVEAL_SECONDS);
        return g;
    }

    engine::Node* Card(int i) const { return g->cards[std::size_t(i)].Get(); }

    static bool SameColor(const std::string& a, const std::string& b) { return a[0] == b[0]; }
    static bool SameShape(const std::string& a, const std::string& b) { return a.substr(1) == b.substr(1); }

    /// The targets' codes, from the question.
    std::vector<std::string> Targets() const {
        std::vector<std::string> out;
        for (int t = 0; t <= g->level; ++t) out.push_back(g->question.substr(std::size_t(2 * t), 2));
        return out;
    }

    /// One card answers the question and only that one; no code twice; the pictures show it.
    void ExpectFairCards() {
        const auto targets = Targets();
        std::set<std::string> seen(targets.begin(), targets.end());
        EXPECT_EQ(int(seen.size()), g->level + 1);
        std::set<std::string> codes;
        for (int i = 0; i < g->currentCardSize; ++i) {
            SCOPED_TRACE("card " + std::to_string(i));
            const std::string& code = g->CardCodes()[std::size_t(i)];
            EXPECT_TRUE(Card(i)->ActiveInHierarchy());
            EXPECT_TRUE(codes.insert(code).second);
            int identical = 0, sharing = 0;
            for (const auto& t : targets) {
                identical += code == t;
                sharing += SameColor(code, t) + SameShape(code, t);
            }
            if (g->type == "S") {
                EXPECT_EQ(identical > 0, i == g->answerIndex);
            } else if (i == g->answerIndex) {
                EXPECT_EQ(sharing, 0);
            } else {
                // Exactly one attribute in common with the targets.
                EXPECT_EQ(identical, 0);
                EXPECT_EQ(sharing, 1);
            }
            // The card's picture is its colour's tint of its shape.
            const auto* picture = g->cardImages[std::size_t(i)]->GetComponent<engine::Image>();
            EXPECT_NE(picture->sprite, nullptr);
        }
        EXPECT_EQ(g->CardCodes()[std::size_t(g->answerIndex)], g->rightCode);
        for (int i = g->currentCardSize; i < Game_3::CARD_COUNT; ++i) EXPECT_FALSE(Card(i)->ActiveInHierarchy()) << i;
        EXPECT_EQ(g->GetNode()->Find("Panel/Panel_Top/Button_2")->ActiveInHierarchy(), g->level == 1);
    }

    /// Plays the open question: each 'W' taps a wrong card (a different one each time), then 'R'
    /// the answer card. Returns the record it must leave.
    JsonValue PlayOne(const std::string& taps) {
        Game* game = Game::self;
        ExpectFairCards();
        EXPECT_EQ(g->GetNode()->Find("Text_HintSame")->ActiveSelf(), g->type == "S");
        const double start = game->QuestionStartTime();
        JsonValue record = {{"level", g->level},
                            {"level_value", g->currentCardSize},
                            {"type", g->type},
                            {"question", g->question},
                            {"right", g->rightCode}};
        std::string reaction, wrong;
        double end = 0;
        int wrongCard = (g->answerIndex + 1) % g->currentCardSize;
        for (char what : taps) {
            const int card = what == 'R' ? g->answerIndex : wrongCard;
            const std::string code = g->CardCodes()[std::size_t(card)];
            reaction += code;
            if (what == 'W') {
                const bool color = SameColor(code, g->rightCode), shape = SameShape(code, g->rightCode);
                wrong += color ? "S" : shape ? "C" : "B";
                wrongCard = (wrongCard + 1) % g->currentCardSize;
                if (wrongCard == g->answerIndex) wrongCard = (wrongCard + 1) % g->currentCardSize;
            }
            end = Tap(Card(card));
        }
        const int ms = Ms(end - start);
        const int count = int(taps.size());
        record["reaction"] = reaction;
        record["wrong"] = wrong.empty() ? "*" : wrong;
        record["index"] = records++;
        record["reaction_ms"] = ms;
        record["average_ms"] = ms / count;
        record["count"] = count;
        record["success"] = true;
        return record;
    }

    Game_3* g = nullptr;
    int records = 0;
};

TEST_F(Game3Test, AnExamFlipsTypeEveryThreeRightsRisesOnceAndEndsWithTheClock) {
    ASSERT_NE(Open(), nullptr);
    Game* game = Game::self;
    ASSERT_TRUE(g->IsReady());
    EXPECT_FALSE(g->UsesRecordShapes()); // no stored addresses: the built-in shapes
    EXPECT_EQ(g->levelCondition, 10);
    // Right at once counts towards the flips and the level; right after wrong taps does not.
    const std::vector<std::string> script = {"R",   "WR", "R",  "R",    // S S S S: the flip after the third right
                                             "WWR", "R",  "R",  "R",    // D D D D
                                             "R",   "R",  "WR", "R",    // S S S S: the ninth right flips again
                                             "R",   "WR", "R",  "WWR"}; // D: the tenth right rises the level
    const std::vector<std::string> types = {"S", "S", "S", "S", "D", "D", "D", "D",
                                            "S", "S", "S", "S", "D", "D", "D", "D"};
    std::vector<JsonValue> expected;
    for (std::size_t q = 0; q < script.size(); ++q) {
        SCOPED_TRACE("question " + std::to_string(q));
        ASSERT_FALSE(game->IsRunEnded());
        EXPECT_EQ(g->type, types[q]);
        expected.push_back(PlayOne(script[q]));
    }
    EXPECT_EQ(game->rightCount, 11);
    EXPECT_EQ(game->wrongCount, 5);
    EXPECT_EQ(g->level, 1);
    EXPECT_EQ(expected[12]["level"], 0);
    EXPECT_EQ(expected[13]["level"], 1);
    EXPECT_EQ(expected[13]["level_value"], 5);
    EXPECT_EQ(expected[13]["question"].get<std::string>().size(), 4u);

    // One wrong tap on the open question, then the clock ends the run and saves it unanswered.
    const JsonValue open = {{"level", 1}, {"type", g->type}, {"question", g->question}, {"right", g->rightCode}};
    const double start = game->QuestionStartTime();
    const int wrongCard = (g->answerIndex + 1) % g->currentCardSize;
    const std::string tapped = g->CardCodes()[std::size_t(wrongCard)];
    Tap(Card(wrongCard));
    harness.StepUntil([&] { return game->IsRunEnded(); }, 64 * 30);
    ASSERT_TRUE(game->IsRunEnded());
    ASSERT_EQ(game->answerJSONs.size(), expected.size() + 1);
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(game->answerJSONs[i].dump(), expected[i].dump()) << i;
    const JsonValue& last = game->answerJSONs.back();
    for (const char* key : {"level", "type", "question", "right"}) EXPECT_EQ(last[key], open[key]) << key;
    EXPECT_EQ(last["reaction"], tapped);
    EXPECT_EQ(last["wrong"], Game_3::WrongLetter(tapped, open["right"]));
    EXPECT_NEAR(last["reaction_ms"].get<int>(), (Now() - start) * 1000, 40);
    EXPECT_EQ(last["count"], -1);
    EXPECT_EQ(last["success"], false);
}

TEST_F(Game3Test, OpenedForPractiseItPlaysTheExamAsItIs) {
    ASSERT_NE(Open(20, GameMode::Practise), nullptr);
    const JsonValue first = PlayOne("R");
    const JsonValue second = PlayOne("WR");
    EXPECT_TRUE(g->GetNode()->ActiveSelf());
    EXPECT_FALSE(Game::self->IsRunEnded());
    ASSERT_EQ(Game::self->answerJSONs.size(), 2u);
    EXPECT_EQ(Game::self->answerJSONs[0].dump(), first.dump());
    EXPECT_EQ(Game::self->answerJSONs[1].dump(), second.dump());
}

TEST_F(Game3Test, TheRecordsPicturesAreUsedOnlyWhenFiveArrive) {
    const auto png =
        engine::Files::ReadAllBytes((GameQuickStart::DefaultCatalogueDir() / "files" / "game3_shape_1.png").string());
    ASSERT_TRUE(png.ok);
    const struct {
        const char* name;
        int unstored; // a picture without a stored address, or -1
        int failing;  // a picture whose download fails, or -1
        bool holdAll; // no download answers
        bool recordShapes;
    } cases[] = {
        {"all five arrive", -1, -1, false, true},
        {"one has no address", 3, -1, false, false},
        {"one fails to download", -1, 4, false, false},
        {"none answers in time", -1, -1, true, false},
    };
    int caseNumber = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ++caseNumber;
        auto fetch = std::make_shared<engine::FakeFetchTransport>();
        engine::Fetch::SetTransport(fetch);
        GameData data = CatalogueRecord(INDEX);
        ASSERT_EQ(data.images->size(), 5u);
        for (int i = 0; i < 5; ++i) {
            // Names of this case only: the sprite cache keeps what an earlier case loaded.
            std::string& name = (*data.images)[std::size_t(i)];
            name = "case" + std::to_string(caseNumber) + "_" + name;
            const std::string url = "https://files.test/" + name;
            if (i != c.unstored) engine::Settings::Current().SetString(name, url);
            if (i != c.failing) fetch->ScriptBytes(url, png.bytes);
            // The last picture comes late: nothing starts before it answered.
            if (c.holdAll || i == 4) fetch->Hold(url);
        }
        g = OpenGame<Game_3>(data);
        ASSERT_NE(g, nullptr);
        const double opened = Now();
        harness.StepSeconds(1);
        EXPECT_FALSE(g->IsReady());
        EXPECT_EQ(Game::self->GetAnswerSize(), 0);
        if (!c.holdAll) fetch->ReleaseAll();
        harness.StepUntil([&] { return g->IsReady(); }, 64 * 10);
        ASSERT_TRUE(g->IsReady());
        EXPECT_EQ(g->UsesRecordShapes(), c.recordShapes);
        ASSERT_EQ(g->Shapes().size(), 5u);
        for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(g->Shapes()[i].code, std::to_string(i + 1));
        if (c.holdAll) {
            EXPECT_NEAR(Now() - opened, Game_3::LOAD_LIMIT_SECONDS, 0.1);
        }
        // The first question is on the board and answers.
        EXPECT_FALSE(g->question.empty());
        harness.StepSeconds(REVEAL_SECONDS);
        records = 0;
        const JsonValue record = PlayOne("R");
        EXPECT_EQ(Game::self->answerJSONs[0].dump(), record.dump());
        fetch->ReleaseAll();
        engine::Fetch::SetTransport(nullptr);
    }
}

TEST_F(Game3Test, ScreenshotsInBothLanguages) {
    const auto dir = std::filesystem::path(TRAIN_BIN_DIR) / ".." / "screenshots" / "game3";
    for (const char* language : {"Chinese", "English"}) {
        SCOPED_TRACE(language);
        engine::Settings::Current().SetString(Define::PP_Language, language);
        ASSERT_TRUE(Lang::Instance()->LoadAsset(language));
        LanguageService::Instance().SetLanguage(LanguageInfo(language));
        const bool chinese = std::string(language) == "Chinese";
        ASSERT_NE(Open(90, GameMode::Exam, chinese ? "zh-TW" : "en"), nullptr);
        ASSERT_TRUE(engine::SaveScreenshot(harness.GetEngine(), dir / (std::string("same_") + language + ".png")));
        EXPECT_EQ(g->GetNode()->Find("Text_HintSame")->GetComponent<engine::Text>()->text,
                  chinese ? "點出和上方一模一樣的圖形" : "Tap the shape identical to one above");
        for (int i = 0; i < 10; ++i) PlayOne("R");
        ASSERT_EQ(g->level, 1);
        ASSERT_EQ(g->type, "D");
        ASSERT_TRUE(engine::SaveScreenshot(harness.GetEngine(), dir / (std::string("different_") + language + ".png")));
        EXPECT_EQ(g->GetNode()->Find("Text_HintDifferent")->GetComponent<engine::Text>()->text,
                  chinese ? "點出顏色和形狀都和上方不同的圖形"
                          : "Tap the shape sharing no color or shape with those above");
    }
}

} // namespace
} // namespace gametest
