#pragma once
// A fixture for the arrow-path board (Game 12 and its memory variant Game 13): opens a run, walks
// a board's path on its own to find the exit, plays one board right, wrong or not at all and
// returns the history record it must leave; screenshots in either language.
#include "app/games/support/ExpectRecords.h"
#include "app/games/support/GameFixture.h"

#include "Language/LanguageInfo.h"
#include "Language/LanguageService.h"
#include "Scripts/Game/Game_12.h"
#include "testing/Screenshot.h"
#include "ui/Button.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace gametest {

class ArrowPathTest : public GameTest {
protected:
    void TearDown() override { GameTest::TearDown(); }

    template <class T> T* OpenBoard(const GameData& data, GameMode mode = GameMode::Exam) {
        records = 0;
        T* game = OpenGame<T>(data, mode);
        board = game;
        // The screen takes taps once it has faded in.
        harness.StepSeconds(0.5);
        return game;
    }

    void UseLanguage(const std::string& language) {
        ASSERT_TRUE(Lang::Instance()->LoadAsset(language));
        LanguageService::Instance().SetLanguage(LanguageInfo(language));
    }

    static std::filesystem::path ShotDir(const std::string& game) {
        return std::filesystem::path(TRAIN_BIN_DIR) / ".." / "screenshots" / game;
    }
    void Shot(const std::string& game, const std::string& name) {
        EXPECT_TRUE(engine::SaveScreenshot(harness.GetEngine(), ShotDir(game) / (name + ".png"))) << name;
    }

    engine::Node* Gate(int gate) const { return board->buttons[std::size_t(gate)].Get(); }
    bool GateOpen(int gate) const { return Gate(gate)->GetComponent<engine::Button>()->interactable; }
    bool AllGatesLocked() const {
        for (int gate = 0; gate < Game_12::GATE_COUNT; ++gate)
            if (GateOpen(gate)) return false;
        return true;
    }
    /// A gate that is neither the exit nor the (hidden) start gate.
    int WrongGate() const {
        int gate = (board->answerIndex + 1) % Game_12::GATE_COUNT;
        if (gate == board->startIndex) gate = (gate + 1) % Game_12::GATE_COUNT;
        return gate;
    }

    /// The exit found by walking the board as a player does: straight on from the start gate,
    /// turning at each arrow on the path, until the walk leaves the board. The cells it crosses
    /// go to `crossed`.
    static int WalkToExit(const Game_12& g, std::vector<int>* crossed = nullptr) {
        int direction = 0, row = 0, column = 0;
        const int start = g.startIndex;
        switch (start / 3) {
            case 0: direction = Game_12::Down, row = -1, column = start; break;
            case 1: direction = Game_12::Left, row = start - 3, column = 3; break;
            case 2: direction = Game_12::Up, row = 3, column = 8 - start; break;
            default: direction = Game_12::Right, row = 11 - start, column = -1; break;
        }
        for (int steps = 0; steps < 20; ++steps) {
            const int nextRow = row + (direction == Game_12::Up ? -1 : direction == Game_12::Down ? 1 : 0);
            const int nextColumn = column + (direction == Game_12::Left ? -1 : direction == Game_12::Right ? 1 : 0);
            if (nextRow < 0 || nextRow > 2 || nextColumn < 0 || nextColumn > 2)
                return Game_12::ExitGate(direction, row, column);
            row = nextRow, column = nextColumn;
            const int cell = row * 3 + column;
            if (crossed) crossed->push_back(cell);
            for (int a = 0; a < g.currentMatchSize; ++a)
                if (g.arrowCells[std::size_t(a)] == cell) direction = g.arrowDirections[std::size_t(a)];
        }
        return -1;
    }

    /// Steps until the board takes taps (Game 13: until memorising begins); false when the run ended.
    bool WaitForBoard(int frames = 64 * 20) {
        return harness.StepUntil([&] { return !board->IsAnswered() || Game::self->IsRunEnded(); }, frames) &&
               !Game::self->IsRunEnded();
    }
    /// Steps until the path of the judged board has been drawn and the next board, the practice's
    /// end or the run's end followed.
    void WaitForNext() {
        harness.StepUntil(
            [&] { return !board->IsAnswered() || Game::self->IsRunEnded() || !board->GetNode()->ActiveSelf(); },
            64 * 20);
    }

    /// The record's fields of the board shown now, before its answer.
    engine::JsonValue BoardFields() const {
        return {{"level", board->level},
                {"level_value", board->currentArrowSize},
                {"type", board->currentMatchSize == board->currentArrowSize ? "S" : "D"},
                {"question", std::to_string(Game_12::ClockNumber(board->startIndex))},
                {"right", std::to_string(Game_12::ClockNumber(board->answerIndex))}};
    }

    /// Plays the open board: R taps the exit gate, W another gate, T nothing until the time limit
    /// judges it. Returns the record it must leave (Game 12's fields, then the controller's).
    engine::JsonValue PlayOne(char what) {
        Game* game = Game::self;
        EXPECT_TRUE(WaitForBoard());
        EXPECT_EQ(WalkToExit(*board), board->answerIndex);
        engine::JsonValue record = BoardFields();
        double end = 0;
        std::string reaction;
        if (what == 'T') {
            const std::size_t saved = game->answerJSONs.size();
            harness.StepUntil([&] { return game->answerJSONs.size() > saved; }, 64 * 60);
            end = Now();
        } else {
            const int gate = what == 'R' ? board->answerIndex : WrongGate();
            end = Tap(Gate(gate));
            reaction = std::to_string(Game_12::ClockNumber(gate));
        }
        // Read once the answer is in: the start is set at the first present that shows the arrows.
        const double start = game->QuestionStartTime();
        if (what == 'T') {
            EXPECT_NEAR(end - start, game->currentGameData.reaction, FRAME);
        }
        EXPECT_TRUE(AllGatesLocked());
        const int ms = Ms(end - start);
        record["reaction"] = reaction;
        record["index"] = records++;
        record["reaction_ms"] = ms;
        record["average_ms"] = ms;
        record["count"] = what == 'R' ? 1 : 0;
        record["success"] = what == 'R';
        return record;
    }

    /// After the practice's last board: the prompt's start opens the exam with no record, the clock
    /// shown, level 0 with `arrows` arrows; `playRight` plays its first board right and returns
    /// the record it must leave, then the run's only record.
    void ExpectTheExamAfterThePrompt(int arrows, const std::function<engine::JsonValue()>& playRight) {
        Game* game = Game::self;
        EXPECT_TRUE(Shown("Panel_Practise/Card/Button_Start"));
        EXPECT_FALSE(board->GetNode()->ActiveSelf());
        StartExamFromPrompt(board->GetNode());
        EXPECT_EQ(game->GetAnswerSize(), 0);
        EXPECT_TRUE(Shown("Text_Time"));
        EXPECT_EQ(board->level, 0);
        EXPECT_EQ(board->currentArrowSize, arrows);
        records = 0;
        const engine::JsonValue first = playRight();
        ASSERT_EQ(game->GetAnswerSize(), 1);
        EXPECT_EQ(game->answerJSONs[0].dump(), first.dump());
    }

    /// `fields` closed by the run's end without an answer: no reaction, no time, "count" -1.
    static engine::JsonValue UnansweredRecord(engine::JsonValue fields, int index = 0) {
        fields["reaction"] = "";
        if (fields.contains("remember_ms")) {
            // "remember_ms" follows "reaction".
            const engine::JsonValue remember = fields["remember_ms"];
            fields.erase("remember_ms");
            fields["remember_ms"] = remember;
        }
        fields["index"] = index;
        fields["reaction_ms"] = 0;
        fields["average_ms"] = 0;
        fields["count"] = -1;
        fields["success"] = false;
        return fields;
    }

    /// Runs `shots` once per language with the catalogue's record of `index` in that language and
    /// the file-name suffix ("_Chinese", "_English").
    void InBothLanguages(int index,
                         const std::function<void(const GameData&, const std::string&, bool chinese)>& shots) {
        for (const std::string language : {"Chinese", "English"}) {
            SCOPED_TRACE(language);
            UseLanguage(language);
            const bool chinese = language == "Chinese";
            shots(CatalogueRecord(index, chinese ? "zh-TW" : "en"), "_" + language, chinese);
            if (::testing::Test::HasFatalFailure()) return;
        }
    }

    /// Keys of a record, in order.
    static std::string Keys(const engine::JsonValue& record) {
        std::string keys;
        for (const auto& [key, value] : record.items()) keys += (keys.empty() ? "" : ",") + key;
        return keys;
    }

    Game_12* board = nullptr;
    int records = 0;
};

} // namespace gametest
