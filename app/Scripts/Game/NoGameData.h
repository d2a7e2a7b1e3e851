#pragma once
// The exit of a mini-game whose data from the catalogue is missing or unusable: the game stops
// (no question starts, the clock stops) and a message box shows "no_gamedata"; its confirmation
// asks the home screen for its training tab and leaves the run. Main thread only.
class GameBase;

void ShowNoGameData(GameBase& game);
