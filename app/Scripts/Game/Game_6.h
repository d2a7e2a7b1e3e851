#pragma once
// Game 6: nine cards; a sequence of them lights up one after another, then the player taps them in
// reverse order, the last lit first.
//
// The board and the presentation are Game 25's. What differs: no practice, no announcement and no
// time limit; the sequence starts at 3 cards and grows by one, up to 9, each time the run's right
// sequences reach a multiple of the record's level count; a wrong sequence never ends the run, so
// only the clock does.
//
// Scene: "Panel/Button_1" to "Panel/Button_9" as in Game 25's, without a level-up banner. Main
// thread only.
#include "Scripts/Game/Game_25.h"

class Game_6 : public Game_25 {
    ENGINE_COMPONENT(Game_6)
public:
    /// Cards of the longest sequence.
    static constexpr int MAX_CARDS = 9;

    Game_6();

    void OnOpen() override;
    /// A time limit has no effect.
    void Timeout() override {}
    /// The card count of level `l`; never announced.
    void SetLevel(int l) override;

protected:
    /// Every finished sequence is saved and followed by the next; a right one may raise the level.
    void JudgeSequence(bool right) override;
};
