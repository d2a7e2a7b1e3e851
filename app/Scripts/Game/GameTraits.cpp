#include "Scripts/Game/GameTraits.h"

#include "Scripts/ScreenOpener.h"

#include <string>

std::vector<int> LanguageRemoveIndexs(int languageIndex) {
    std::vector<int> removed;
    if (languageIndex == 0) return removed;
    for (int i = 0; i < GAME_COUNT; ++i)
        if (GAME_TRAITS[std::size_t(i)].chineseOnly) removed.push_back(i);
    return removed;
}

bool IsBuilt(int gameIndex) {
    return IsGameIndex(gameIndex) && ScreenOpener::Exists("Game_" + std::to_string(gameIndex + 1));
}
