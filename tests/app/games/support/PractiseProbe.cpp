#include "app/games/support/PractiseProbe.h"

void PractiseProbe::StartGame() {
    startModes.push_back(Game::mode);
    ++startGameCalls;
    GameBase::StartGame();
}

void PractiseProbe::CreateQuestion() {
    GameBase::CreateQuestion();
    reaction.clear();
    type = InExam() ? "E" : "P";
    question = std::to_string(questions++);
}

void PractiseProbe::Answer(bool right) {
    reaction += right ? "R" : "W";
    Judge(right);
}

ENGINE_REGISTER_COMPONENT(PractiseProbe)
