#pragma once
// A fixture for the games of the lit-card sequence board (Game 25 and the games derived from it):
// opens a run, waits for the cards to take taps, and plays one sequence right, wrong or not at all,
// returning the history record it must leave. Screenshots in either language.
#include "app/games/support/ExpectRecords.h"
#include "app/games/support/GameFixture.h"

#include "Language/LanguageInfo.h"
#include "Language/LanguageService.h"
#include "Scripts/Game/Game_25.h"
#include "testing/Screenshot.h"
#include "ui/Button.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace gametest {

class CardSequenceTest : public GameTest {
protected:
    void TearDown() override { GameTest::TearDown(); }

    /// Opens a run of `data` in `mode`; the game, or nullptr.
    Game_25* Open(const GameData& data, GameMode mode = GameMode::Exam) {
        records = 0;
        g = OpenGame<Game_25>(data, mode);
        return g;
    }

    /// The string table and the screens' words in `language` ("Chinese" or "English").
    void UseLanguage(const std::string& language) {
        ASSERT_TRUE(Lang::Instance()->LoadAsset(language));
        LanguageService::Instance().SetLanguage(LanguageInfo(language));
    }

    /// Steps until the sequence has been shown and the cards take taps; false when the run ended.
    bool WaitForTurn(int frames = 2000) {
        return harness.StepUntil([&] { return !g->IsPresenting() || Game::self->IsRunEnded(); }, frames) &&
               !Game::self->IsRunEnded();
    }

    double TapCard(int card) { return Tap(g->cards[std::size_t(card)].Get()); }

    static std::string Digits(const std::vector<int>& cards) {
        std::string out;
        for (int c : cards) out += std::to_string(c + 1);
        return out;
    }

    /// The sequence as it lit up, and the taps that answer it right.
    std::vector<int> Sequence() const { return {g->answerIndexQ.begin(), g->answerIndexQ.end()}; }
    std::vector<int> RightTaps() const {
        std::vector<int> taps = Sequence();
        if (backward) std::reverse(taps.begin(), taps.end());
        return taps;
    }

    /// Plays one sequence: R every card right, W the second expected card first, T nothing until
    /// the time limit judges it, P the first card right and then nothing (the run ends meanwhile).
    /// Returns the record it must leave (for P the one the run's end saves).
    engine::JsonValue PlayOne(char what) {
        Game* game = Game::self;
        EXPECT_TRUE(WaitForTurn());
        const std::vector<int> shown = Sequence(), taps = RightTaps();
        const double start = game->QuestionStartTime();
        const int level = g->level, cards = g->currentCardSize;
        EXPECT_EQ(int(shown.size()), cards);
        EXPECT_EQ(g->question, Digits(shown));
        EXPECT_FLOAT_EQ(game->currentGameData.reaction, base * float(cards + 1));
        for (int c = 0; c < Game_25::CARD_COUNT; ++c) {
            const bool inSequence = std::find(shown.begin(), shown.end(), c) != shown.end();
            EXPECT_EQ(g->cards[std::size_t(c)]->GetComponent<engine::Button>()->interactable, inSequence) << c;
        }
        std::string reaction;
        double end = 0;
        bool success = false;
        int count = 0;
        if (what == 'R') {
            for (int c : taps) end = TapCard(c);
            reaction = Digits(taps);
            success = true;
            count = 1;
        } else if (what == 'W') {
            end = TapCard(taps[1]);
            reaction = Digits({taps[1]});
        } else if (what == 'P') {
            TapCard(taps[0]);
            reaction = Digits({taps[0]});
            harness.StepUntil([&] { return game->IsRunEnded(); }, 64 * 600);
            end = Now();
            count = -1;
        } else {
            const std::size_t saved = game->answerJSONs.size();
            harness.StepUntil([&] { return game->answerJSONs.size() > saved; }, 64 * 60);
            end = Now();
            EXPECT_NEAR(end - start, base * float(cards + 1), FRAME);
        }
        const int ms = Ms(end - start);
        const int average = !averagePerTap ? ms : reaction.empty() ? 0 : ms / int(reaction.size());
        return {{"level", level},       {"level_value", cards}, {"type", ""},        {"question", Digits(shown)},
                {"reaction", reaction}, {"index", records++},   {"reaction_ms", ms}, {"average_ms", average},
                {"count", count},       {"success", success}};
    }

    /// Plays `script` of an exam (see PlayOne) and checks each record as it is saved, and that no
    /// sequence repeats the one before.
    void PlayChecked(const std::string& script) {
        PlayScript(script, [&](char what) {
            const engine::JsonValue expected = PlayOne(what);
            const auto& saved = Game::self->answerJSONs;
            ASSERT_EQ(int(saved.size()), records);
            EXPECT_EQ(saved[std::size_t(records - 1)].dump(), expected.dump());
            EXPECT_NE(expected["question"], previousQuestion);
            previousQuestion = expected["question"];
        });
    }

    /// A practice: its 2-card part played as `firstPart` (T: no limit, so nothing happens while
    /// the player waits), its 3-card part as `secondPart` (T counts as W), each repeating its
    /// sequence; then the exam from the prompt, at `examCards` cards without an announcement.
    void PlayPractise(const GameData& data, const std::string& firstPart, const std::string& secondPart,
                      int examCards) {
        const float examBase = base;
        base = 0; // no limit in practice
        ASSERT_NE(Open(data, GameMode::Practise), nullptr);
        Game* game = Game::self;
        EXPECT_TRUE(GameTest::Shown("Image_Practise"));
        std::string first;
        PlayScript(firstPart, [&](char what) {
            ASSERT_TRUE(WaitForTurn());
            EXPECT_EQ(g->currentCardSize, 2);
            if (first.empty()) first = g->question;
            EXPECT_EQ(g->question, first); // the same sequence until it is right
            if (what == 'T') {
                harness.StepSeconds(20);
                EXPECT_FALSE(g->IsPresenting());
            } else {
                PlayOne(what);
            }
        });
        EXPECT_TRUE(BannerShows());
        EXPECT_EQ(BannerText(), Game_25::LevelText(3));
        std::string second;
        for (std::size_t i = 0; i < secondPart.size(); ++i) {
            ASSERT_TRUE(WaitForTurn());
            EXPECT_EQ(g->currentCardSize, 3);
            if (second.empty()) second = g->question;
            EXPECT_EQ(g->question, second);
            PlayOne(secondPart[i] == 'T' ? 'W' : secondPart[i]);
            EXPECT_EQ(GameTest::Shown("Panel_Practise"), i + 1 == secondPart.size());
        }
        // Right practice sequences are saved, wrong ones not; the exam starts a fresh record.
        EXPECT_EQ(game->GetAnswerSize(), secondPart.back() == 'R' ? 2 : 1);
        EXPECT_FALSE(g->GetNode()->ActiveSelf());
        ASSERT_TRUE(GameTest::Shown("Panel_Practise/Card/Button_Start"));

        StartExamFromPrompt(g->GetNode());
        EXPECT_EQ(Game::mode, GameMode::Exam);
        EXPECT_EQ(game->GetAnswerSize(), 0);
        EXPECT_FALSE(BannerShows());
        base = examBase;
        records = 0;
        const engine::JsonValue record = PlayOne('R');
        EXPECT_EQ(record["level"], 0);
        EXPECT_EQ(record["level_value"], examCards);
        ASSERT_EQ(game->GetAnswerSize(), 1);
        EXPECT_EQ(game->answerJSONs[0].dump(), record.dump());
    }

    /// The practice played every way that matters: right at once, with retries, to its fifth try.
    void PlayPractiseCases(const GameData& data, int examCards) {
        const struct {
            const char* name;
            const char *firstPart, *secondPart;
        } cases[] = {
            {"right at once", "R", "R"},
            {"retries", "WTWR", "WWR"},
            {"five tries", "R", "WTWWW"},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            PlayPractise(data, c.firstPart, c.secondPart, examCards);
        }
    }

    /// ShootRun of game `index` in Chinese and in English, in the exam and (with `practice`) in
    /// the practice, checking the hint in each language.
    void ShootBothLanguages(const std::string& folder, int index, bool practice, const std::string& chineseHint,
                            const std::string& englishHint) {
        for (const auto& [language, hint] : {std::pair{"Chinese", chineseHint}, std::pair{"English", englishHint}})
            for (GameMode mode : {GameMode::Practise, GameMode::Exam}) {
                if (mode == GameMode::Practise && !practice) continue;
                SCOPED_TRACE(language);
                EXPECT_EQ(ShootRun(folder, index, mode, language), hint);
            }
    }

    /// Screenshots of a run of the catalogue's game `index` in `mode` in `language`
    /// (folder/<mode>_<language>_<moment>.png): the second card lighting up, then the board taking
    /// taps with one card tapped. Returns the hint.
    std::string ShootRun(const std::string& folder, int index, GameMode mode, const std::string& language) {
        UseLanguage(language);
        if (!Open(CatalogueRecord(index, language == "English" ? "en" : "zh-TW"), mode)) return "<no game>";
        const std::string name = std::string(mode == GameMode::Exam ? "exam" : "practice") + "_" + language;
        harness.StepSeconds(g->intervalSeconds + 2 * Game_25::CARD_STEP_SECONDS + 0.2);
        Screenshot(folder, name + "_presenting");
        if (WaitForTurn()) {
            TapCard(RightTaps()[0]);
            harness.StepSeconds(0.2);
            Screenshot(folder, name + "_answering");
        }
        return g->GetNode()->Find("Text_Hint")->GetComponent<engine::Text>()->text;
    }

    bool BannerShows() const { return g->GetNode()->Find("LevelUpBanner/Text_Level")->ActiveSelf(); }
    std::string BannerText() const {
        return g->GetNode()->Find("LevelUpBanner/Text_Level")->GetComponentInChildren<engine::Text>(true)->text;
    }

    /// Saves the frame as screenshots/<folder>/<name>.png below the build folder.
    void Screenshot(const std::string& folder, const std::string& name) {
        const auto dir = std::filesystem::path(TRAIN_BIN_DIR) / ".." / "screenshots" / folder;
        ASSERT_TRUE(engine::SaveScreenshot(harness.GetEngine(), dir / (name + ".png")));
    }

    Game_25* g = nullptr;
    /// The record's base time limit (seconds per card and one more).
    float base = 2;
    /// Records saved so far in this run.
    int records = 0;
    std::string previousQuestion;
    /// The game expects the cards last lit first.
    bool backward = false;
    /// "average_ms" divides by the taps (else by the one response of a sequence).
    bool averagePerTap = false;
};

} // namespace gametest
