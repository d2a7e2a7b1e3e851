#pragma once
// Game 23: the flanker row of Game 19 with five pictures, in blocks the server configures.
//
// The flankers (pictures 1, 2, 4, 5) appear first and the middle arrow FLANKER_SECONDS later; the
// trial's timing and its time limit start with the middle arrow. Before the flankers, a neutral
// opening row shows for "opening" milliseconds when that is above 0. A timeout is judged wrong.
// After an answer the marker stays MARKER_SECONDS, the row is blank for BLANK_SECONDS, and the
// next trial follows, or the block change (its title, "next round" and a 3-2-1 count, 4 s), or
// the run's end after the last block. The buttons take taps only while the middle arrow waits.
//
// Blocks come from "extra": "level" maps a block name to [neutral, congruent, incongruent]
// counts, in order; "opening" is the opening time. A block with other than three counts, with a
// count that is not a whole number of 0 or more, adding up to 0, or whose counts allow no order
// without three equal types in a row is skipped (logged) and takes no block number. An exam
// without a block ends at once.
//
// Practice: four fixed trials without a time limit (N right, N left, C and I with a random
// answer); a wrong tap shows the wrong marker briefly and the same trial stays.
//
// Scene: "Panel/Image_1" to "Panel/Image_5", "Button_Left", "Button_Right", the markers of Game 19;
// refs "titleText" and "readyText" (Text nodes). Main thread only.
#include "Scripts/Game/Game_19.h"

#include <deque>
#include <string>
#include <vector>

namespace engine {
class Text;
}

class Game_23 : public Game_19 {
    ENGINE_COMPONENT(Game_23)
public:
    struct Question {
        std::string level;  ///< the block name
        int levelIndex = 0; ///< the block number: from 1 in the exam, 0 in practice
        int typeIndex = 0;  ///< 0 neutral, 1 congruent, 2 incongruent
        int answerIndex = 0;
    };

    static constexpr float FLANKER_SECONDS = 0.2f;
    static constexpr float MARKER_SECONDS = 0.2f;
    static constexpr float BLANK_SECONDS = 0.2f;
    static constexpr float BLOCK_CHANGE_SECONDS = 4.f;
    static constexpr int READY_FONT_SIZE = 90;
    static constexpr int COUNT_FONT_SIZE = 300;
    /// Random orders tried for a block before one is built directly.
    static constexpr int MAX_SHUFFLES = 1000;

    Game_23();

    void CreateQuestion() override;
    engine::JsonValue CreateHistory() override;
    /// Judged wrong, without a response code.
    void Timeout() override { Answer(-1); }
    void GameOver() override;
    /// 0 left, 1 right, -1 the time ran out.
    void Answer(int index) override;

    /// -1 starts the practice, 0 follows a right practice trial; true when the practice is over.
    /// Always false in the exam.
    bool CheckPractise(int action);
    /// The exam plan of a "level" object (see the header comment); block numbers from 1.
    std::deque<Question> BuildPlan(const engine::JsonValue& blocks);
    /// A random order of `counts[t]` trials of each type t without three equal types in a row,
    /// or empty when there is none.
    std::vector<int> OrderBlock(const std::vector<int>& counts);

    void OnOpen() override;

    // [SECTION] state
    engine::Text* titleText = nullptr;
    engine::Text* readyText = nullptr;
    std::deque<Question> questionQ;
    std::string levelText;
    float openingMS = 0;
    float defaultReaction = 0;
    std::deque<Question> customQustion;

protected:
    void OnPractiseBegin() override { CheckPractise(-1); }
    void OnExamBegin() override;
    /// An exam without a block ends at once.
    void CreateFirstQuestion() override;
    /// The practice ends after the delay that follows its last right answer.
    bool IsPractiseOver(bool /*right*/) override { return false; }
    /// The wrong marker for a moment; the same trial stays.
    void OnPractiseWrong() override;
    /// The marker, the blank, then the next trial, the block change or the end.
    void NextQuestion() override;

    std::string ImagePath(int i) const override { return "Panel/Image_" + std::to_string(i + 1); }
    int RowSize() const override { return 5; }
    std::string WordsFile() const override { return "UIGame23"; }

private:
    void ShowFlankers();
    void ShowMiddleArrow();
    void ChangeBlock();
    void ShowTitle(const std::string& block);
    void SetButtonsShown(bool shown);
    /// Ends the run once, whoever asks.
    void EndRun();

    /// The current trial's type.
    int currentType = 0;
    /// The middle arrow is shown and the trial not yet judged.
    bool awaitingAnswer = false;
};
