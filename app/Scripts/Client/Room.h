#pragma once
// The current training room: the game indexes to play and the position of the current one.
#include <string>
#include <vector>

class Room {
public:
    bool IsChallenge() const { return isChallenge; }
    void SetIsChallenge(bool value) { isChallenge = value; }
    int StageIndex() const { return stageIndex; }
    void SetStageIndex(int value) { stageIndex = value; }
    std::vector<int>& GameIndexs() { return gameIndexs; }
    const std::vector<int>& GameIndexs() const { return gameIndexs; }

    /// gameIndexs[stageIndex]; -1 (logged) when stageIndex is outside the list.
    int CurrentGameIndex() const;

    /// Back to an empty single-game room.
    void Clear();

    /// True for the daily challenge, false for one game chosen from the train list.
    bool isChallenge = false;
    /// Position of the current game in gameIndexs.
    int stageIndex = 0;
    std::vector<int> gameIndexs;

private:
    int id = 0;
    int level = 0;
    std::string character;
};
