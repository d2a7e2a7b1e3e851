#pragma once
// Game 25: nine cards; a sequence of them lights up one after another, then the player taps the
// same cards in the same order.
//
// One sequence is one question. The exam is a staircase of seven blocks of five sequences, of 3 to
// 9 cards; at each block's end the run moves on to the next, longer block when the window rule
// holds, and ends otherwise (or earlier when the threshold rule says the block can no longer pass).
// A level change is announced ("變{0}顆" with the new count) before the sequence is shown again.
// The time limit of a sequence grows with its length and counts from the end of its presentation.
// An optional practice comes first: a 2-card sequence repeated until right, then a 3-card one with
// at most five attempts.
//
// A card lights up and goes dark again (CARD_CLIP), so after the presentation every card looks the
// same until it is tapped: the player recalls positions, not lit cards.
//
// The sequence games of the same board derive from this class and set what differs: the order the
// cards are expected in (`reverseOrder`), the cards per level (CardsForLevel), the level of the
// practice's second part (`practiseSecondLevel`), and how a finished sequence is judged
// (JudgeSequence).
//
// Scene: "Panel/Button_1" to "Panel/Button_9" (each a Button whose own Image is the lit card, and an
// Animation with CARD_CLIP); ref "levelUpBanner" (the level-up banner). Main thread only.
#include "Scripts/Game/GameBase.h"
#include "core/Math.h"
#include "core/Node.h"

#include <array>
#include <deque>
#include <string>
#include <vector>

class Game_25 : public GameBase {
    ENGINE_COMPONENT(Game_25)
public:
    /// One planned exam question.
    struct Question {
        std::string level;
        /// The block, 0-based.
        int levelIndex = 0;
        int typeIndex = 0;
        int answerIndex = 0;
    };

    static constexpr int CARD_COUNT = 9;
    static constexpr int BLOCKS = 7;
    static constexpr int QUESTIONS_PER_BLOCK = 5;
    /// Seconds between two cards lighting up (and before the first, after the interval).
    static constexpr float CARD_STEP_SECONDS = 0.7f;
    /// Cards of the first practice part.
    static constexpr int PRACTISE_CARDS = 2;
    /// Retries of the second practice part (five attempts in all).
    static constexpr int PRACTISE_RETRIES = 4;

    Game_25();

    void CreateQuestion() override;
    /// Judged as a wrong answer once the sequence has been shown.
    void Timeout() override;
    void GameOver() override;

    /// Practice bookkeeping: action -1 starts it, 0 follows a right sequence, 1 a wrong one; true
    /// when the practice is over. Always false in the exam.
    bool CheckPractise(int action);
    /// Whether the run goes on; at a block boundary it moves to the next level or says stop.
    bool CheckLevel();
    /// The card count and time limit of level `lv`; a higher level is announced.
    void SetLevel(int lv) override;
    /// A tap on card `index` (0 to 8), or -1 when the time ran out.
    void Answer(int index);

    /// The announcement of `cards` cards.
    static std::string LevelText(int cards);
    /// The exam plan: QUESTIONS_PER_BLOCK questions for each block, in order.
    static std::deque<Question> Plan();
    /// Cards of level `lv` (0 to BLOCKS - 1).
    virtual int CardsForLevel(int lv) const { return lv + 3; }
    /// Whether a presentation or an announcement runs (taps are not taken).
    bool IsPresenting() const { return !isStart; }

    void OnOpen() override;

    /// String-table key of the level announcement, "{0}" the card count.
    static constexpr const char* TEXT_LEVEL_CARDS = "level_cards";
    /// The clip that lights a card up and lets it go dark again.
    static constexpr const char* CARD_CLIP = "card_flash";

    // [SECTION] state (names as the game's design gives them)
    std::array<engine::NodeRef, CARD_COUNT> cards;
    std::array<engine::Color, 2> colors = {engine::Color{0, 0, 0, 0}, engine::Color{0, 0, 0, 0}};
    std::vector<int> indexs;
    int currentCardSize = 3;
    /// The cards of the sequence still expected, in the order they lit up: taken from the front,
    /// or with `reverseOrder` from the back (a stack, the last lit first).
    std::deque<int> answerIndexQ;
    bool isStart = false;
    std::string lastQuestion;
    float defaultReaction = 0;
    float intervalSeconds = 0;
    std::deque<Question> questionQ;
    float levelUpSeconds = 1;
    std::vector<int> customQustion;

protected:
    void OnPractiseBegin() override { CheckPractise(-1); }
    void OnExamBegin() override { SetLevel(0); }
    bool IsPractiseOver(bool right) override { return CheckPractise(right ? 0 : 1); }
    /// The next sequence of the plan, with the level check at a block's end; else the run ends.
    void NextQuestion() override;
    /// A sequence answered to its end (`right`) or failed by a wrong tap or a timeout.
    virtual void JudgeSequence(bool right) { Judge(right); }

    /// The cards are tapped in reverse order, the last lit first.
    bool reverseOrder = false;
    /// The level the practice's second part (3 cards) is played at.
    int practiseSecondLevel = 0;

private:
    /// Lights the sequence's cards one after another; at the end the expected cards take taps, and
    /// with `restoreReaction` the time limit kept during an announcement comes back.
    void Present(bool restoreReaction, float keptReaction);
    void EndPresentation(bool restoreReaction, float keptReaction);
    void Announce();
    void SetCardsInteractable(bool interactable, bool onlyExpected);
    void OnCardTapped(int index);
    float& LimitSeconds();

    engine::NodeRef panel;
    float noLimit = 0;
};
