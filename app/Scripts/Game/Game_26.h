#pragma once
// Game 26: the backward variant of Game 25. The same board, plan, presentation, announcements,
// practice and judging, but the player taps the lit cards in reverse order (the last lit first),
// and each block's sequences are one card shorter: 2 to 8 cards over the seven blocks. The
// practice's second part (3 cards) is level 1, so the exam's first level (2 cards) follows it
// without an announcement.
//
// Scene: as Game 25's. Main thread only.
#include "Scripts/Game/Game_25.h"

class Game_26 : public Game_25 {
    ENGINE_COMPONENT(Game_26)
public:
    Game_26();

    int CardsForLevel(int lv) const override { return lv + 2; }
};
