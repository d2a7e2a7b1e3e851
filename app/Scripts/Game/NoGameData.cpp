#include "Scripts/Game/NoGameData.h"

#include "Scripts/Game/Game.h"
#include "Scripts/Game/GameBase.h"
#include "Scripts/HomePanel.h"
#include "Scripts/MessagePanel.h"
#include "Scripts/Utils/Lang.h"
#include "core/Log.h"

void ShowNoGameData(GameBase& game) {
    engine::Log::Warning("[" + game.GetNode()->Name() + "] The game's data is missing or unusable");
    game.SetEnabled(false);
    Game* run = game.controller;
    if (run) run->StopCountDown(false);
    MessagePanel::ShowMessage(Lang::getString("no_gamedata"), [run] {
        HomePanel::panelIndex = 1;
        if (run && Game::self == run) run->Exit();
    });
}
