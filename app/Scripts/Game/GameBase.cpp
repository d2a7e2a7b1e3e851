#include "Scripts/Game/GameBase.h"

#include "Scripts/Game/Game.h"

GameBase::GameBase() { Game::SetGame(this); }

GameBase::~GameBase() { Game::UnsetGame(this); }

void GameBase::CreateQuestion() {
    if (Game::self) Game::self->StartQuestion();
}

void GameBase::SaveQuestion() {
    if (Game::self) Game::self->Next(false, true);
}

engine::JsonValue GameBase::CreateHistory() {
    engine::JsonValue record = engine::JsonValue::object();
    record["level"] = level;
    record["level_value"] = levelValue;
    record["type"] = type;
    record["question"] = question;
    record["reaction"] = reaction;
    return record;
}
