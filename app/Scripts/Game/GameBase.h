#pragma once
// Base of every mini-game: the state its answer history needs, registration with the game
// controller, and the operations through which the controller drives it.
//
// A mini-game lives on its own screen "Game_<index + 1>", loaded on top of "Game". It registers
// itself with the open controller when it is made (Game::SetGame), reports every response with
// Game::self->Right/Wrong, and closes each judged question with SaveQuestion. Main thread only.
#include "engine/core/Component.h"
#include "engine/core/Json.h"
#include "engine/core/Random.h"

#include <string>

class GameBase : public engine::Component {
public:
    /// Seeds `rand`, empties the codes and registers with the open controller.
    GameBase();
    /// Unregisters from the controller when it still points at this game.
    ~GameBase() override;

    // [SECTION] operations the controller calls (each mini-game overrides what it needs)
    /// Starts the run: the controller calls it when the exam begins after the practice countdown.
    virtual void StartGame() {}
    /// Starts a new question: marks its start time and its time limit. Overrides call it first.
    virtual void CreateQuestion();
    /// Closes the judged question into a history record with its reaction time.
    virtual void SaveQuestion();
    /// The question's record: "level", "level_value", "type", "question", "reaction", in order.
    virtual engine::JsonValue CreateHistory();
    /// The question's time limit ran out.
    virtual void Timeout() {}
    /// The exam clock ran out, just before the controller ends the run.
    virtual void GameOver() {}

    /// The codes of the responses given to the current question, in order.
    const std::string& Reaction() const { return reaction; }

    /// All random choices of the mini-game.
    engine::Rng rand;
    /// Count of the count-based level rule (a copy of GameData.level where a game uses it).
    int levelCondition = 0;
    /// Current difficulty level, 0-based.
    int level = 0;
    /// Game-specific size of the current difficulty.
    int levelValue = 0;
    /// Code of the current question's kind.
    std::string type;
    /// Code of the current question.
    std::string question;
    /// Codes of the responses to the current question, appended in order.
    std::string reaction;
};
