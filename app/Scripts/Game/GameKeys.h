#pragma once
// Key play of a game run on a desktop, driven by the mini-game's key map (GameTraits' KeyMapOf):
// number keys 1-9 press its answer buttons in reading order, the arrows press its direction
// buttons, reach the game itself, or move the focus between the answer buttons, and Space or
// Enter press the primary button of what is shown (the practice prompt's start, the game's next
// or start button), else the focused answer button. On the result page the arrows move the focus
// between its buttons and Space or Enter press the focused one (the first one until an arrow
// moves it). A key press is the tap it stands for: the same button and handlers, timed by the
// key event's own time.
// The button Space or Enter would press shows the focus mark. Nothing happens on a phone build.
// Main thread only.
#include "Scripts/Utils/KeyFocus.h"
#include "core/Node.h"

#include <vector>

class Game;
struct GameKeyMap;

namespace engine {
class Button;
}

class GameKeys {
public:
    /// One frame of key play for `game`'s run.
    void Update(Game& game);

    /// The shown answer buttons below `game` that `map` numbers, in reading order (rows from the
    /// top, each from the left), the game's primary buttons left out.
    static std::vector<engine::Button*> NumberedButtons(engine::Node* game, const GameKeyMap& map);
    /// Of `buttons`, the nearest one from `from` in the direction of `key` (an arrow); `from`
    /// itself when none lies that way.
    static engine::Button* Neighbour(const std::vector<engine::Button*>& buttons, engine::Button* from,
                                     engine::Key key);

private:
    /// The button Space or Enter presses outside the game's answers, or nullptr.
    engine::Button* PrimaryButton(Game& game, engine::Node* gameNode, const GameKeyMap& map) const;
    /// The focused one of `buttons` when it is among them, else the first (nullptr for none).
    engine::Button* Cursor(const std::vector<engine::Button*>& buttons) const;
    void UpdateResultPage(Game& game, engine::Node& result);
    void Press(Game& game, engine::Button* button, double time);

    KeyFocus focus;
    /// The focused answer button of a map whose arrows move the focus, or of the result page.
    engine::NodeRef cursor;
};
