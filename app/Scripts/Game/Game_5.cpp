#include "Scripts/Game/Game_5.h"

Game_5::Game_5() {
    levelRule = LevelRule::Window;
    // Wrong sequences in a row (or in the threshold window) end the run.
    thresholdAnswer = false;
}

void Game_5::OnOpen() {
    Game_25::OnOpen();
    questionQ.clear();
}

ENGINE_REGISTER_COMPONENT(Game_5)
