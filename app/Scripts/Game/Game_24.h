#pragma once
// Game 24: the colour-word task. A colour name is written in the middle, in the ink of the colour
// it names (congruent) or of another colour (incongruent); the player taps the one of two cards
// painted in the named colour, ignoring the ink.
//
// The exam is the list of trials the server configures in blocks: "extra" "level" maps a block
// name to [congruent, incongruent] counts, in order; each block's trials are shuffled once. A
// block with other than two counts, or without a trial, is skipped and takes no block number. The
// exam has no clock: the progress bar shows the trials left, the run ends after the last one (or
// by the threshold rule), and an exam without trials ends at once. After an answer the cards wait
// for the next trial (0 s after a right one, 0.8 s otherwise); a tap within 0.5 s of an answer
// is ignored.
//
// Practice: three fixed trials without a time limit; a wrong one shows the right card's highlight
// and "Button_Next", which goes on to the next trial.
//
// Scene: "Panel/Button_1", "Panel/Button_2" (cards: own picture the border, children "Image"
// the patch and "Image_Back" the highlight), "Text" (the word, with the clip "pop"),
// "Button_Next". Main thread only.
#include "Scripts/Game/GameBase.h"
#include "core/Json.h"
#include "core/Node.h"
#include "core/Math.h"

#include <array>
#include <deque>
#include <string>
#include <vector>

namespace engine {
class Animation;
class Button;
class Image;
class Text;
} // namespace engine

class Game_24 : public GameBase {
    ENGINE_COMPONENT(Game_24)
public:
    struct ColorInfo {
        std::string text;      ///< the colour's name
        std::string hex;       ///< its HTML colour string
        engine::Color color{}; ///< parsed from `hex`
        std::string textCode;
        std::string colorCode;
    };

    struct Question {
        std::string level;  ///< the block name
        int levelIndex = 0; ///< the block number, from 1
        int typeIndex = 0;  ///< 0 congruent, 1 incongruent
        int answerIndex = 0;
    };

    static constexpr std::array<const char*, 4> DEFAULT_COLORS = {"#F46464", "#2F98D6", "#E8DF59", "#31B478"};
    static constexpr std::array<const char*, 8> DEFAULT_TEXTS = {"紅",  "藍",   "黃",     "綠",
                                                                 "RED", "BLUE", "YELLOW", "GREEN"};
    static constexpr std::array<const char*, 4> COLOR_CODES = {"R", "B", "Y", "G"};
    static constexpr std::array<const char*, 2> TYPE_CODES = {"C", "I"};
    /// Seconds after an answer during which card taps are ignored.
    static constexpr double TAP_GUARD_SECONDS = 0.5;
    static constexpr float WRONG_PAUSE_SECONDS = 0.8f;

    Game_24();

    void StartGame() override;
    void CreateQuestion() override;
    engine::JsonValue CreateHistory() override;
    void Timeout() override { Answer(-1); }
    void GameOver() override;

    /// -1 starts the practice, 0 follows a right practice trial, 1 "Button_Next"; true when the
    /// practice is over (the game is hidden then). Always false in the exam.
    bool CheckPractise(int action);
    /// Card 0 or 1, -1 the time ran out.
    void Answer(int index);
    /// The exam plan of a "level" object (see the header comment); block numbers from 1.
    std::deque<Question> BuildPlan(const engine::JsonValue& blocks);

    void OnOpen() override;

    // [SECTION] state
    engine::Animation* centerTextAnim = nullptr;
    engine::Text* centerText = nullptr;
    std::array<engine::Button*, 2> cards = {nullptr, nullptr};
    std::array<engine::Image*, 2> cardImages = {nullptr, nullptr};
    std::array<engine::Image*, 2> cardBorders = {nullptr, nullptr};
    std::array<engine::NodeRef, 2> cardTips;
    /// The colour code of each card (the cards keep their node names, so their paths hold).
    std::array<std::string, 2> cardCodes;
    std::vector<ColorInfo> colorInfos;
    int currentCardSize = 2;
    int answerIndex = 0;
    float defaultReaction = 0;
    double answerTimestamp = -1e9;
    std::deque<Question> questionQ;
    std::string levelText;
    std::string textColor;
    int questionMax = 0;
    std::deque<engine::JsonValue> customQustion;
    engine::Button* nextButton = nullptr;

protected:
    void OnPractiseBegin() override;

private:
    void BuildColorInfos();
    void OnCardTapped(int index);
    void OnNextTapped();
    void PaintCard(int card, const ColorInfo& info);
    /// Ends the run once, whoever asks.
    void EndRun();

    /// A trial is shown and not yet judged: card taps are taken.
    bool awaitingAnswer = false;
};
