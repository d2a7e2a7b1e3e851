#pragma once
// Game 14: find the pair. Six cards (nine from level 1 on) show digits from 1 to 8; exactly two
// show the same digit. The player taps two cards: a matching pair is right and a new board is
// dealt at once; two different digits count wrong and the board stays. One board is one question.
//
// A tapped card is locked until its attempt ends, so it cannot be tapped twice. Levels rise every
// `levelCondition` right first tries, up to level 2. A timeout is ignored. No practice: the run
// ends with the exam clock.
//
// Scene: "Panel/Button_1" to "Panel/Button_9" (Button, Image, child "Text"); cards 7-9 are the
// third row, shown from level 1. Main thread only.
#include "Scripts/Game/GameBase.h"
#include "core/Math.h"
#include "core/Node.h"

#include <array>
#include <string>
#include <vector>

namespace engine {
class Button;
class Image;
class Text;
} // namespace engine

class Game_14 : public GameBase {
    ENGINE_COMPONENT(Game_14)
public:
    static constexpr int MAX_LEVEL = 2;
    static constexpr int CARD_COUNT = 9;

    Game_14();

    void CreateQuestion() override;
    void GameOver() override;
    /// The card at `index` (0-based) tapped.
    void Answer(int index);

    void OnOpen() override;

    // [SECTION] state
    std::array<engine::Color, 2> colors = {engine::Color{67 / 255.f, 99 / 255.f, 244 / 255.f, 1.f},
                                           engine::Color{231 / 255.f, 86 / 255.f, 39 / 255.f, 1.f}};
    std::array<engine::Button*, CARD_COUNT> cards{};
    std::array<engine::Image*, CARD_COUNT> cardImages{};
    std::array<engine::Text*, CARD_COUNT> cardTexts{};
    std::array<std::string, 8> texts = {"1", "2", "3", "4", "5", "6", "7", "8"};
    std::vector<int> textIndexs = {0, 1, 2, 3, 4, 5, 6, 7};
    int currentCardSize = 6;
    int currentCardIndex = -1;
    std::vector<std::string> questionTexts;

protected:
    /// 6 cards (level value 23) at level 0, 9 cards (33) from level 1.
    void SetLevel(int l) override;
    int MaxLevel() const override { return MAX_LEVEL; }

private:
    void OnCardTapped(int index);
    void SetCardColor(int index, int color);
};
