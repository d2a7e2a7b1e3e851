#pragma once
// Game 5: nine cards; a sequence of 3 to 7 of them lights up one after another, then the player
// taps the same cards in the same order.
//
// The board, the presentation, the practice, the announcements and the judging of a sequence are
// Game 25's. What differs: no plan of blocks (the exam runs until its clock or the threshold rule
// ends it), the window rule raises the level after a right sequence up to level 4 (7 cards), and
// too many wrong sequences end the run early.
//
// Scene: as Game 25's. Main thread only.
#include "Scripts/Game/Game_25.h"

class Game_5 : public Game_25 {
    ENGINE_COMPONENT(Game_5)
public:
    /// The highest level of the exam (7 cards).
    static constexpr int MAX_LEVEL = 4;

    Game_5();

    void OnOpen() override;

protected:
    int MaxLevel() const override { return MAX_LEVEL; }
    void NextQuestion() override { CreateQuestion(); }
};
