// Game 24: the catalogue's two blocks played whole with right and wrong taps and timeouts to the
// end of the list, every record checked field by field; the threshold's end; the plan and an
// exam without trials; the tap guard and a late tap after a timeout; the practice with its
// highlight and next button; the other language's names; screenshots in both languages.
#include "app/games/support/ExpectRecords.h"
#include "app/games/support/GameFixture.h"
#include "app/games/support/GameShots.h"

#include "Scripts/Define.h"
#include "Scripts/Game/Game_24.h"
#include "core/JsonColor.h"
#include "platform/Settings.h"
#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/Text.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace gametest {
namespace {

using engine::JsonValue;

constexpr int GAME_INDEX = 23;

GameData WithExtra(const JsonValue& extra) {
    JsonValue entry = CatalogueEntry(GAME_INDEX);
    entry["extra"] = extra.dump();
    auto data = GameData::FromCatalogueEntry(entry);
    return data ? *data : GameData{};
}

bool SameColor(const engine::Color& a, const engine::Color& b) {
    return std::fabs(a.r - b.r) < 1e-3 && std::fabs(a.g - b.g) < 1e-3 && std::fabs(a.b - b.b) < 1e-3;
}

class Game24Test : public GameTest {
protected:
    Game_24* Open(const GameData& data, GameMode mode = GameMode::Exam) {
        records = 0;
        leftAtAnswer = 1 << 20;
        g = OpenGame<Game_24>(data, mode);
        return g;
    }

    std::string CardPath(int card) const { return "Panel/Button_" + std::to_string(card + 1); }
    bool Visible(const std::string& path) const { return g->GetNode()->Find(path)->ActiveInHierarchy(); }
    /// The index of the colour a card is painted in (patch and border alike), or -1.
    int CardColor(int card) const {
        const engine::Color patch = g->cardImages[std::size_t(card)]->color;
        EXPECT_TRUE(SameColor(patch, g->cardBorders[std::size_t(card)]->color));
        for (std::size_t k = 0; k < g->colorInfos.size(); ++k)
            if (SameColor(patch, g->colorInfos[k].color)) return int(k);
        return -1;
    }
    int CodeIndex(const std::string& code) const {
        for (std::size_t k = 0; k < Game_24::COLOR_CODES.size(); ++k)
            if (code == Game_24::COLOR_CODES[k]) return int(k);
        return -1;
    }

    /// Checks the shown trial against its codes: the word names `question`, its ink is
    /// `textColor`, the answer card shows the named colour and the other a different one (the
    /// ink in an incongruent trial).
    void ExpectTrialShown() {
        const int named = CodeIndex(g->question), ink = CodeIndex(g->textColor);
        ASSERT_GE(named, 0);
        ASSERT_GE(ink, 0);
        EXPECT_EQ(g->centerText->text, g->colorInfos[std::size_t(named)].text);
        EXPECT_TRUE(SameColor(g->centerText->color, g->colorInfos[std::size_t(ink)].color));
        EXPECT_EQ(g->type == "C", named == ink) << g->type;
        EXPECT_EQ(CardColor(g->answerIndex), named);
        const int other = CardColor(1 - g->answerIndex);
        EXPECT_NE(other, named);
        EXPECT_GE(other, 0);
        if (g->type == "I") {
            EXPECT_EQ(other, ink);
        }
    }

    /// Plays one exam trial: R the right card, W the other, T nothing until the time limit.
    /// Returns the record it must leave.
    JsonValue PlayOne(char what) {
        Game* game = Game::self;
        // The next trial shown, and past the tap guard of the previous answer.
        harness.StepUntil([&] { return int(g->questionQ.size()) < leftAtAnswer; }, 100);
        harness.StepSeconds(0.55);
        EXPECT_FALSE(game->IsRunEnded());
        ExpectTrialShown();
        const std::string type = g->type, question = g->question, ink = g->textColor, block = g->levelText;
        const int number = g->level, answer = g->answerIndex;
        const double start = game->QuestionStartTime();
        const std::size_t saved = game->answerJSONs.size();
        double end = 0;
        std::string reaction;
        if (what == 'T') {
            harness.StepUntil([&] { return game->answerJSONs.size() > saved; }, 400);
            end = Now();
            EXPECT_NEAR(end - start, game->currentGameData.reaction, FRAME);
        } else {
            const int card = what == 'R' ? answer : 1 - answer;
            reaction = g->cardCodes[std::size_t(card)];
            end = Tap(CardPath(card));
        }
        EXPECT_EQ(game->answerJSONs.size(), saved + 1);
        leftAtAnswer = int(g->questionQ.size());
        const int ms = Ms(end - start);
        return {{"param_1", block},
                {"level", number},
                {"level_value", 0},
                {"type", type},
                {"question", question},
                {"param_2", ink},
                {"reaction", reaction},
                {"index", records++},
                {"reaction_ms", ms},
                {"average_ms", ms},
                {"count", what == 'R' ? 1 : 0},
                {"success", what == 'R'}};
    }

    Game_24* g = nullptr;
    int records = 0;
    /// Exam trials left when the last trial was answered.
    int leftAtAnswer = 1 << 20;
};

TEST_F(Game24Test, TheCatalogueBlocksArePlayedInOrderWithTheProgressAndTheRunEndsWithTheList) {
    ASSERT_NE(Open(CatalogueRecord(GAME_INDEX)), nullptr);
    Game* game = Game::self;
    EXPECT_EQ(g->questionMax, 40);
    EXPECT_EQ(game->currentGameData.reaction, 3);
    EXPECT_TRUE(Shown("Image_TimeBar"));
    EXPECT_EQ(TextOf("Text_Time"), "40/40");
    std::vector<JsonValue> expected;
    const std::string script = "RRWTRRRRWRRRRTRRRRRR"
                               "RRRWRRRRTRRRRRRWRRRR";
    PlayScript(script, [&](char what) {
        const int i = int(expected.size());
        expected.push_back(PlayOne(what));
        EXPECT_EQ(expected.back()["level"], i < 20 ? 1 : 2);
        EXPECT_EQ(expected.back()["param_1"], i < 20 ? "A" : "B");
        EXPECT_EQ(TextOf("Text_Time"), std::to_string(39 - i) + "/40");
        if (i + 1 < 40) {
            EXPECT_FALSE(game->IsRunEnded());
        }
    });
    harness.StepUntil([&] { return game->IsRunEnded(); }, 30);
    EXPECT_TRUE(game->IsRunEnded());
    ExpectRecords(game->answerJSONs, expected);
    // Each block holds its counts of congruent and incongruent trials.
    for (int block = 0; block < 2; ++block) {
        int incongruent = 0;
        for (int i = block * 20; i < block * 20 + 20; ++i) incongruent += expected[std::size_t(i)]["type"] == "I";
        EXPECT_EQ(incongruent, block == 0 ? 10 : 14);
    }
}

TEST_F(Game24Test, AfterAnAnswerTheNextTrialFollowsAndTapsWithinHalfASecondOrAfterATimeoutJudgeNothing) {
    ASSERT_NE(Open(CatalogueRecord(GAME_INDEX)), nullptr);
    Game* game = Game::self;
    // A right tap: the next trial at once, and a tap within 0.5 s of the answer is ignored.
    harness.StepSeconds(0.6);
    Tap(CardPath(g->answerIndex));
    ASSERT_EQ(game->answerJSONs.size(), 1u);
    harness.StepFrame();
    EXPECT_EQ(g->questionQ.size(), 38u);
    Tap(CardPath(g->answerIndex));
    EXPECT_EQ(game->answerJSONs.size(), 1u);
    EXPECT_TRUE(g->reaction.empty());
    // A timeout: the cards take no tap during the 0.8 s pause, then the next trial comes.
    harness.StepUntil([&] { return game->answerJSONs.size() == 2; }, 400);
    EXPECT_EQ(game->answerJSONs[1]["reaction"], "");
    const double timedOut = Now();
    harness.StepSeconds(0.6);
    Tap(CardPath(g->answerIndex));
    EXPECT_EQ(game->answerJSONs.size(), 2u);
    EXPECT_TRUE(g->reaction.empty());
    EXPECT_EQ(g->questionQ.size(), 38u);
    harness.StepUntil([&] { return g->questionQ.size() == 37u; }, 100);
    EXPECT_NEAR(Now() - timedOut, Game_24::WRONG_PAUSE_SECONDS, 2 * FRAME);
    // A wrong tap: one record, and a second tap in the pause adds nothing.
    harness.StepSeconds(0.6);
    Tap(CardPath(1 - g->answerIndex));
    harness.StepSeconds(0.6);
    Tap(CardPath(g->answerIndex));
    ASSERT_EQ(game->answerJSONs.size(), 3u);
    EXPECT_EQ(game->answerJSONs[2]["success"], false);
    EXPECT_EQ(g->questionQ.size(), 37u);
}

TEST_F(Game24Test, TooFewRightAnswersInTheWindowEndTheRun) {
    ASSERT_NE(Open(CatalogueRecord(GAME_INDEX)), nullptr);
    Game* game = Game::self;
    // "10,3": the run ends when at most 3 of the last 10 answers are right.
    PlayScript("RRRWWWWWWW", [&](char what) {
        PlayOne(what);
        EXPECT_EQ(game->IsRunEnded(), game->answerJSONs.size() == 10);
    });
    harness.StepFrame();
    EXPECT_TRUE(game->IsRunEnded());
    EXPECT_EQ(game->answerJSONs.size(), 10u);
}

TEST_F(Game24Test, ThePlanTakesBlocksOfTwoCountsInOrderAndAnExamWithoutTrialsEndsAtOnce) {
    ASSERT_NE(Open(CatalogueRecord(GAME_INDEX)), nullptr);
    const auto blocks =
        engine::ParseJson(R"({"X":[1,2],"bad":[1,2,3],"none":[0,0],"neg":[-1,2],"text":"3","Y":[0,1],"half":[1.5,1]})");
    ASSERT_TRUE(blocks);
    const auto plan = g->BuildPlan(*blocks);
    ASSERT_EQ(plan.size(), 4u);
    std::vector<int> types;
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(plan[i].level, "X");
        EXPECT_EQ(plan[i].levelIndex, 1);
        types.push_back(plan[i].typeIndex);
    }
    std::sort(types.begin(), types.end());
    EXPECT_EQ(types, (std::vector<int>{0, 1, 1}));
    EXPECT_EQ(plan[3].level, "Y");
    EXPECT_EQ(plan[3].levelIndex, 2);
    EXPECT_EQ(plan[3].typeIndex, 1);

    for (const char* extra : {R"({"level":{"none":[0,0],"bad":[3]}})", R"({"other":1})"}) {
        SCOPED_TRACE(extra);
        ASSERT_NE(Open(WithExtra(*engine::ParseJson(extra))), nullptr);
        harness.StepFrame();
        EXPECT_TRUE(Game::self->IsRunEnded());
        EXPECT_EQ(Game::self->answerJSONs.size(), 0u);
    }

    // Without trials the practice still plays whole and ends with its prompt; the exam then ends.
    ASSERT_NE(Open(WithExtra(*engine::ParseJson(R"({"other":1})")), GameMode::Practise), nullptr);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        harness.StepSeconds(i == 0 ? 4.0 : 0.6);
        EXPECT_FALSE(Game::self->IsRunEnded());
        Tap(CardPath(g->answerIndex));
    }
    harness.StepFrame();
    EXPECT_FALSE(Game::self->IsRunEnded());
    ASSERT_TRUE(Shown("Panel_Practise/Card/Button_Start"));
    StartExamFromPrompt(g->GetNode());
    harness.StepUntil([] { return Game::self->IsRunEnded(); }, 400);
    EXPECT_TRUE(Game::self->IsRunEnded());
    EXPECT_EQ(Game::self->answerJSONs.size(), 0u);
}

TEST_F(Game24Test, ThePracticePlaysItsThreeTrialsWithTheHighlightAndNextButtonThenTheExamBegins) {
    ASSERT_NE(Open(CatalogueRecord(GAME_INDEX), GameMode::Practise), nullptr);
    Game* game = Game::self;
    EXPECT_TRUE(Shown("Image_Practise"));
    EXPECT_FALSE(Shown("Image_TimeBar"));
    EXPECT_EQ(game->currentGameData.reaction, 0);
    const struct {
        const char* type;
        int answer;
        const char* named;
        const char* ink;
        bool wrong;
    } trials[] = {{"C", 0, "R", "R", false}, {"I", 1, "B", "R", true}, {"I", 0, "Y", "B", true}};
    for (std::size_t i = 0; i < std::size(trials); ++i) {
        SCOPED_TRACE(i);
        harness.StepSeconds(i == 0 ? 4.0 : 0.6); // no time limit
        EXPECT_FALSE(game->IsRunEnded());
        EXPECT_EQ(g->type, trials[i].type);
        EXPECT_EQ(g->answerIndex, trials[i].answer);
        EXPECT_EQ(g->question, trials[i].named);
        EXPECT_EQ(g->textColor, trials[i].ink);
        ExpectTrialShown();
        if (!trials[i].wrong) {
            Tap(CardPath(trials[i].answer));
            continue;
        }
        Tap(CardPath(1 - trials[i].answer));
        EXPECT_TRUE(Visible(CardPath(trials[i].answer) + "/Image_Back"));
        EXPECT_FALSE(Visible(CardPath(1 - trials[i].answer) + "/Image_Back"));
        EXPECT_FALSE(g->cards[0]->IsInteractable());
        ASSERT_TRUE(Visible("Button_Next"));
        harness.StepSeconds(1);
        Tap("Button_Next");
        EXPECT_FALSE(Visible("Button_Next"));
        EXPECT_FALSE(Visible(CardPath(trials[i].answer) + "/Image_Back"));
        if (i + 1 < std::size(trials)) {
            EXPECT_TRUE(g->cards[0]->IsInteractable());
        }
    }
    // The practice ends with its prompt, never with the run's end.
    harness.StepFrame();
    EXPECT_FALSE(game->IsRunEnded());
    EXPECT_FALSE(g->GetNode()->ActiveSelf());
    ASSERT_TRUE(Shown("Panel_Practise/Card/Button_Start"));
    StartExamFromPrompt(g->GetNode());
    EXPECT_EQ(Game::mode, GameMode::Exam);
    EXPECT_EQ(game->currentGameData.reaction, 3);
    EXPECT_EQ(TextOf("Text_Time"), "40/40");
    records = 0;
    leftAtAnswer = 1 << 20;
    ExpectRecords(game->answerJSONs, {PlayOne('R'), PlayOne('T')});
}

TEST_F(Game24Test, TheNamesComeFromTheOtherHalfOfTheTextsOutsideChinese) {
    engine::Settings::Current().SetString(Define::PP_Language, "English");
    ASSERT_NE(Open(CatalogueRecord(GAME_INDEX)), nullptr);
    const std::vector<std::string> names = {"RED", "BLUE", "YELLOW", "GREEN"};
    for (std::size_t k = 0; k < names.size(); ++k) {
        EXPECT_EQ(g->colorInfos[k].text, names[k]);
        EXPECT_EQ(g->colorInfos[k].colorCode, Game_24::COLOR_CODES[k]);
    }
    EXPECT_TRUE(SameColor(g->colorInfos[2].color, *engine::ParseColor(std::string_view("#F2C53D"))));
    harness.StepFrame();
    EXPECT_EQ(g->centerText->text, names[std::size_t(CodeIndex(g->question))]);
}

TEST_F(Game24Test, Screenshots) {
    for (const std::string language : {"Chinese", "English"}) {
        SCOPED_TRACE(language);
        ScreenLanguage words(language);
        engine::Settings::Current().SetString(Define::PP_Language, language);
        ASSERT_NE(Open(CatalogueRecord(GAME_INDEX, ScreenLanguage::CatalogueLanguage(language))), nullptr);
        PlayOne('R');
        PlayOne('R');
        harness.StepSeconds(0.6);
        SaveShot(harness, "game24", "exam_" + language);

        ASSERT_NE(Open(CatalogueRecord(GAME_INDEX, ScreenLanguage::CatalogueLanguage(language)), GameMode::Practise),
                  nullptr);
        harness.StepSeconds(0.6);
        Tap(CardPath(g->answerIndex));
        harness.StepSeconds(0.6);
        SaveShot(harness, "game24", "practice_" + language);
        Tap(CardPath(1 - g->answerIndex));
        harness.StepSeconds(0.4);
        SaveShot(harness, "game24", "practice_wrong_" + language);
    }
}

} // namespace
} // namespace gametest
