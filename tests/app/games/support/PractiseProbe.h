#pragma once
// A mini-game for controller tests on the common pattern: a practice that ends after two right
// answers, then the exam; answers come from the test. It counts the controller's calls.
#include "Scripts/Game/Game.h"
#include "Scripts/Game/GameBase.h"

#include <vector>

class PractiseProbe : public GameBase {
    ENGINE_COMPONENT(PractiseProbe)
public:
    static constexpr int PRACTISE_QUESTIONS = 2;

    PractiseProbe() { hasPractise = true; }
    void StartGame() override;
    void CreateQuestion() override;
    void Timeout() override { ++timeouts; }
    void GameOver() override { ++gameOvers; }

    /// A response with code "R" (right) or "W" (wrong), through the common judging step.
    void Answer(bool right);

    std::vector<GameMode> startModes;
    /// StartGame calls of every probe, also after the probe's screen is gone.
    inline static int startGameCalls = 0;
    int questions = 0;
    int timeouts = 0;
    int gameOvers = 0;
    int practiseLeft = 0;

protected:
    void OnPractiseBegin() override { practiseLeft = PRACTISE_QUESTIONS; }
    bool IsPractiseOver(bool right) override { return right && --practiseLeft == 0; }
};
