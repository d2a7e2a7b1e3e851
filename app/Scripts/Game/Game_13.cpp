#include "Scripts/Game/Game_13.h"

#include "Scripts/Define.h"
#include "Scripts/Game/Game.h"
#include "core/Clock.h"
#include "ui/Button.h"

#include <cmath>

Game_13::Game_13() { levelRule = LevelRule::Count; }

void Game_13::OnOpen() {
    Game_12::OnOpen();
    levelCondition = controller->currentGameData.level;
    startButton = GetNode()->Find("Button_Start");
    SetShown(startButton, false);
    if (engine::Node* n = startButton.Get())
        if (auto* button = n->GetComponent<engine::Button>()) button->onClick.AddListener([this] { OnStartPressed(); });
}

void Game_13::SetLevel(int l) {
    level = l;
    if (l == 0) currentArrowSize = 2;
    if (l == 1) currentArrowSize = 3;
    MakeArrows();
    levelValue = currentArrowSize;
}

void Game_13::CreateQuestion() {
    currentMatchSize = currentArrowSize <= 2 ? rand.Range(1, 3) : rand.Range(2, 4);
    Game_12::CreateQuestion();
    type = currentMatchSize == currentArrowSize ? "S" : "D";
}

void Game_13::Prepare() {
    SetShown(startButton, true);
    rememberTime = float(engine::Time::time());
    EnableButton(false);
}

bool Game_13::IsRemembering() const {
    const engine::Node* n = startButton.Get();
    return n && n->ActiveSelf();
}

void Game_13::OnStartPressed() {
    if (!IsRunActive() || !IsRemembering()) return;
    PlayClick();
    rememberTime = std::floor((float(engine::Time::time()) - rememberTime) * 1000);
    SetShown(startButton, false);
    // The gates open (the arrows go) and the start gate is marked, as on Game 12's board.
    Game_12::Prepare();
}

void Game_13::EnableButton(bool enable) {
    Game_12::EnableButton(enable);
    if (enable)
        for (const engine::NodeRef& arrow : arrows) SetShown(arrow, false);
}

void Game_13::ShowLine(std::function<void()> callback) {
    Game_12::ShowLine(std::move(callback));
    for (int i = 0; i < currentMatchSize && i < int(arrows.size()); ++i) SetShown(arrows[std::size_t(i)], true);
}

engine::JsonValue Game_13::CreateHistory() {
    engine::JsonValue record = Game_12::CreateHistory();
    record["remember_ms"] = int(rememberTime);
    return record;
}

void Game_13::GameOver() {
    if (IsRemembering()) rememberTime = 0;
    Game_12::GameOver();
}

ENGINE_REGISTER_COMPONENT(Game_13)
