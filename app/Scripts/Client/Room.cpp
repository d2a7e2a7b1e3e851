#include "Scripts/Client/Room.h"

#include "core/Log.h"

int Room::CurrentGameIndex() const {
    if (stageIndex < 0 || static_cast<std::size_t>(stageIndex) >= gameIndexs.size()) {
        engine::Log::Error("[Room] Stage " + std::to_string(stageIndex) + " is outside the room's " +
                           std::to_string(gameIndexs.size()) + " games.");
        return -1;
    }
    return gameIndexs[static_cast<std::size_t>(stageIndex)];
}

void Room::Clear() {
    stageIndex = 0;
    isChallenge = false;
    id = 0;
    level = 0;
    character.clear();
    gameIndexs.clear();
}
