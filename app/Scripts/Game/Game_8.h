#pragma once
// Game 8: memorise a board of face-up pairs, then find all pairs face down.
//
// A board of 6, 8 or 10 cards is dealt face up, each symbol on exactly two cards. The player
// memorises it and presses Start; the cards turn face down. Cards are opened two at a time: two of
// a symbol stay found and fade away, two different ones (or the time limit) fail the whole board.
// One board is one question, right when every pair was found without a mismatch. The time limit
// counts from the deal and covers the memorising too: when it runs out before Start the board
// fails as a timeout. Levels rise by the window rule up to five pairs; the threshold rule can end
// the run after a failed board. The practice is two boards of two pairs, right or wrong.
//
// Scene: "Panel/Button_1".."Button_10" (each a Button whose own Image is the card face, an
// OpacityGroup, an Animation with "card_rotation_1", "card_rotation_2" and "card_fadeout", and a
// child "Text" with the symbol), "Button_Start", the hints "Text_Remember" and "Text_Find". Main thread only.
#include "Scripts/Game/GameBase.h"
#include "core/Node.h"

#include <array>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace engine {
class Sprite;
}

class Game_8 : public GameBase {
    ENGINE_COMPONENT(Game_8)
public:
    static constexpr int CARD_COUNT = 10;
    static constexpr int COUNT_FIELDS = 6;
    static constexpr int MAX_LEVEL = 2;
    static constexpr int PRACTISE_CARDS = 4;
    static constexpr int PRACTISE_BOARDS = 2;
    /// Seconds between a failed board and the next.
    static constexpr float WRONG_PAUSE_SECONDS = 0.4f;
    static constexpr const char* SPRITE_BACK = "Sprites/game8/card_back";
    static constexpr const char* SPRITE_FRONT = "Sprites/game8/card_front";
    /// The symbols when the record has fewer than six.
    static constexpr std::array<const char*, 6> DEFAULT_TEXTS = {"✚", "◆", "○", "★", "❖", "Δ"};

    Game_8();

    /// The "question" code of a board: each pair's two 1-based positions, smaller first, pairs
    /// in the order of their first card, separated by commas.
    static std::string QuestionCode(const std::vector<std::string>& cardTexts);
    /// Cards of level `l` (0 to MAX_LEVEL).
    static int CardsOfLevel(int l) { return 6 + 2 * l; }

    void CreateQuestion() override;
    engine::JsonValue CreateHistory() override;
    /// The time limit ran out: the board fails (while memorising too).
    void Timeout() override;
    void GameOver() override;

    /// Practice bookkeeping: -1 starts it, 0 follows a right board, 1 a failed one; true when the
    /// practice is over. Always false in the exam.
    bool CheckPractise(int action);
    /// The board size, the level's cards, the time limit and the Start button's place.
    void SetLevel(int l) override;
    int MaxLevel() const override { return MAX_LEVEL; }
    /// Start: the cards turn face down and take taps.
    void ReadyGame();
    /// Turns card `i` face down; it takes taps afterwards.
    void CloseCard(int i);
    void HideCard(int i);
    /// Judges the opening of card `card` (0-based), or -1 when the time ran out.
    void Answer(int card);
    void OnStartPressed();
    /// Still memorising (the Start button is shown).
    bool IsRemembering() const;

    void OnOpen() override;

    // [SECTION] state (names as the game's design gives them)
    std::array<std::shared_ptr<engine::Sprite>, 2> sprites;
    std::array<engine::NodeRef, CARD_COUNT> cards;
    engine::NodeRef cardPanel;
    engine::NodeRef startButton;
    std::vector<std::string> texts;
    std::vector<int> textIndexs;
    std::vector<std::string> questionTexts;
    int currentCardSize = 6;
    int count = 0;
    /// Pair attempts (two cards opened) on the current board.
    int reactionCount = 0;
    int currentCardIndex = -1;
    std::array<int, COUNT_FIELDS> counts{-1, -1, -1, -1, -1, -1};
    /// While memorising the clock time of the deal; after Start the whole milliseconds.
    double rememberTime = 0;
    float defaultReaction = 0;
    bool isRunning = false;
    std::deque<int> customQustion;

protected:
    void OnPractiseBegin() override { CheckPractise(-1); }
    void OnExamBegin() override { SetLevel(0); }
    bool IsPractiseOver(bool right) override { return right && CheckPractise(0); }
    /// After a failed practice board: the pause, then the next board or the practice's end.
    void OnPractiseWrong() override;
    /// A right board is followed at once, a failed one after the pause.
    void NextQuestion() override;

private:
    void OnCardTapped(int i);
    void ShowFace(int i, bool front);
    void SetInteractable(int i, bool interactable);
    void FailBoard();
    void SetHints(bool remembering);
    float& LimitSeconds();

    /// A board is dealt and not yet judged.
    bool boardOpen = false;
    bool lastBoardRight = false;
    float startButtonY = 0;
    float noLimit = 0;
};
