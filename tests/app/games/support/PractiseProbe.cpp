#include "app/games/support/PractiseProbe.h"

void PractiseProbe::StartGame() {
    startModes.push_back(Game::mode);
    ++startGameCalls;
    Game* game = Game::self;
    if (Game::mode == GameMode::Practise) {
        game->ShowPractiseTitle();
        game->ShowProcess(false, false);
        practiseLeft = PRACTISE_QUESTIONS;
    } else {
        game->Reset();
        game->ShowProcess(true, false);
        game->StartCountDown();
    }
    CreateQuestion();
}

void PractiseProbe::CreateQuestion() {
    GameBase::CreateQuestion();
    reaction.clear();
    type = Game::mode == GameMode::Practise ? "P" : "E";
    question = std::to_string(questions++);
}

void PractiseProbe::Answer(bool right) {
    Game* game = Game::self;
    reaction += right ? "R" : "W";
    if (right) {
        game->Right(true);
        SaveQuestion();
        if (Game::mode == GameMode::Practise && --practiseLeft == 0) {
            game->StopPractise();
            return;
        }
    } else {
        game->Wrong(true);
        if (Game::mode == GameMode::Exam) {
            SaveQuestion();
            if (game->IsThreshold(false)) {
                game->GameOver();
                return;
            }
        }
    }
    CreateQuestion();
}

ENGINE_REGISTER_COMPONENT(PractiseProbe)
