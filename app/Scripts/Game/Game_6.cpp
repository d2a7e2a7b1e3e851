#include "Scripts/Game/Game_6.h"

#include "Scripts/Game/Game.h"

#include <algorithm>

Game_6::Game_6() {
    hasPractise = false;
    reverseOrder = true;
    levelRule = LevelRule::Count;
}

void Game_6::OnOpen() {
    Game_25::OnOpen();
    questionQ.clear();
    levelCondition = controller->currentGameData.level;
    SetLevel(0);
}

void Game_6::SetLevel(int l) {
    level = l;
    currentCardSize = std::min(CardsForLevel(l), MAX_CARDS);
    levelValue = currentCardSize;
}

void Game_6::JudgeSequence(bool right) {
    if (!IsRunActive()) return;
    if (right) {
        controller->Right(true);
        SaveQuestion();
        ApplyLevelRule();
    } else {
        controller->Wrong(true);
        SaveQuestion();
    }
    if (IsRunActive()) CreateQuestion();
}
ENGINE_REGISTER_COMPONENT(Game_6)
