#include "Scripts/Game/GameKeys.h"

#include "Scripts/Game/Game.h"
#include "Scripts/Game/GameBase.h"
#include "Scripts/Game/GameTraits.h"
#include "Scripts/Loading/SceneLoader.h"
#include "Scripts/MessagePanel.h"
#include "input/Input.h"
#include "ui/Button.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

/// The result page's buttons in the order they lead on: the next game, again, back to training.
constexpr const char* RESULT_BUTTONS = "Button_Next|Button_Again|Button_Train_2|Button_Train";
constexpr std::array<engine::Key, 4> ARROWS = {engine::Key::Left, engine::Key::Right, engine::Key::Up,
                                               engine::Key::Down};

engine::Vec2 CenterOf(const engine::Button* button) {
    const engine::Rect r = button->GetNode()->WorldRect();
    return {r.x + r.w / 2, r.y + r.h / 2};
}

/// Whether `node` is one of the '|'-separated `paths` below `root`.
bool IsOneOf(engine::Node* root, std::string_view paths, const engine::Node* node) {
    while (!paths.empty()) {
        const std::size_t bar = paths.find('|');
        if (root->FindOrNull(paths.substr(0, bar)) == node) return true;
        if (bar == std::string_view::npos) break;
        paths = paths.substr(bar + 1);
    }
    return false;
}

void CollectButtons(engine::Node* node, engine::Node* game, const GameKeyMap& map, std::vector<engine::Button*>& out) {
    if (!node->ActiveInHierarchy() || node->Name() == engine::Selectable::FOCUS_MARK_NAME) return;
    if (auto* button = node->GetComponent<engine::Button>())
        if (button->Enabled() && !(map.primary && IsOneOf(game, map.primary, node))) out.push_back(button);
    for (const auto& child : node->Children()) CollectButtons(child.get(), game, map, out);
}

/// The shown answer buttons below the '|'-separated `paths` (nullptr: none) of `game`.
std::vector<engine::Button*> ButtonsBelow(engine::Node* game, const char* paths, const GameKeyMap& map) {
    std::vector<engine::Button*> buttons;
    if (!game || !paths) return buttons;
    std::string_view rest = paths;
    do {
        const std::size_t bar = rest.find('|');
        const std::string_view path = rest.substr(0, bar);
        rest = bar == std::string_view::npos ? std::string_view() : rest.substr(bar + 1);
        if (engine::Node* root = path.empty() ? game : game->FindOrNull(path)) CollectButtons(root, game, map, buttons);
    } while (!rest.empty());
    return buttons;
}

} // namespace

std::vector<engine::Button*> GameKeys::NumberedButtons(engine::Node* game, const GameKeyMap& map) {
    std::vector<engine::Button*> buttons = ButtonsBelow(game, map.numbered, map);
    // Reading order: a button lower by more than half the shorter height starts a later row.
    std::stable_sort(buttons.begin(), buttons.end(), [](engine::Button* a, engine::Button* b) {
        const engine::Rect ra = a->GetNode()->WorldRect(), rb = b->GetNode()->WorldRect();
        const float dy = (ra.y + ra.h / 2) - (rb.y + rb.h / 2);
        if (std::abs(dy) > std::min(ra.h, rb.h) / 2) return dy > 0;
        return ra.x + ra.w / 2 < rb.x + rb.w / 2;
    });
    return buttons;
}

engine::Button* GameKeys::Neighbour(const std::vector<engine::Button*>& buttons, engine::Button* from,
                                    engine::Key key) {
    if (!from) return buttons.empty() ? nullptr : buttons.front();
    engine::Vec2 dir;
    switch (key) {
        case engine::Key::Left: dir = {-1, 0}; break;
        case engine::Key::Right: dir = {1, 0}; break;
        case engine::Key::Up: dir = {0, 1}; break;
        case engine::Key::Down: dir = {0, -1}; break;
        default: return from;
    }
    const engine::Vec2 start = CenterOf(from);
    engine::Button* best = from;
    float bestScore = 0;
    for (engine::Button* b : buttons) {
        if (b == from) continue;
        const engine::Vec2 d = CenterOf(b) - start;
        const float along = d.x * dir.x + d.y * dir.y;
        if (along <= 1) continue;
        // Straight ahead wins over nearer buttons off to the side.
        const float score = along + 2 * std::abs(d.x * dir.y - d.y * dir.x);
        if (best == from || score < bestScore) {
            best = b;
            bestScore = score;
        }
    }
    return best;
}

engine::Button* GameKeys::PrimaryButton(Game& game, engine::Node* gameNode, const GameKeyMap& map) const {
    if (engine::Button* start = KeyPlay::FirstShownButton(game.PractiseStartButton(), "")) return start;
    if (gameNode && map.primary) return KeyPlay::FirstShownButton(gameNode, map.primary);
    return nullptr;
}

void GameKeys::Press(Game& game, engine::Button* button, double time) {
    if (!KeyPlay::IsPressable(button)) return;
    game.SetResponseTime(time);
    button->Press();
}

engine::Button* GameKeys::Cursor(const std::vector<engine::Button*>& buttons) const {
    auto* current = cursor.Get() ? cursor.Get()->GetComponent<engine::Button>() : nullptr;
    if (std::find(buttons.begin(), buttons.end(), current) != buttons.end()) return current;
    return buttons.empty() ? nullptr : buttons.front();
}

void GameKeys::UpdateResultPage(Game& game, engine::Node& result) {
    const std::vector<engine::Button*> buttons = KeyPlay::ShownButtons(&result, RESULT_BUTTONS);
    engine::Button* current = Cursor(buttons);
    for (engine::Key arrow : ARROWS)
        if (KeyPlay::KeyTime(arrow) >= 0) current = Neighbour(buttons, current, arrow);
    if (const double time = KeyPlay::PrimaryKeyTime(); time >= 0 && current) Press(game, current, time);
    cursor = current ? current->GetNode() : nullptr;
    focus.Set(current);
}

void GameKeys::Update(Game& game) {
    // Until a key is used (and again after the mouse or a finger) there is nothing to press or show.
    if (!KeyPlay::Enabled() || !engine::Input::KeyboardLastUsed()) return;
    if (engine::Node* result = game.resultPanel.Get(); result && result->ActiveInHierarchy()) {
        UpdateResultPage(game, *result);
        return;
    }
    GameBase* mini = game.currentGame;
    engine::Node* gameNode = mini ? mini->GetNode() : nullptr;
    const GameKeyMap& map = KeyMapOf(gameNode ? gameNode->Name() : std::string());
    engine::Button* primary = PrimaryButton(game, gameNode, map);
    const bool answering = mini && mini->IsRunActive() && gameNode->ActiveInHierarchy();
    const std::vector<engine::Button*> numbered =
        answering ? NumberedButtons(gameNode, map) : std::vector<engine::Button*>();
    // The arrows reach the numbered buttons first (the first of them is focused before any key)
    // and those the map adds without a number.
    std::vector<engine::Button*> reachable = numbered;
    if (answering && map.arrows == GameKeyMap::Arrows::Focus)
        for (engine::Button* button : ButtonsBelow(gameNode, map.reachable, map))
            if (std::find(reachable.begin(), reachable.end(), button) == reachable.end()) reachable.push_back(button);

    const bool focusMoves = map.arrows == GameKeyMap::Arrows::Focus && !reachable.empty();
    engine::Button* current = Cursor(reachable);

    for (int digit = 1; digit <= 9; ++digit) {
        const double time = KeyPlay::KeyTime(engine::DigitKey(digit));
        if (time < 0 || digit > int(numbered.size())) continue;
        current = numbered[std::size_t(digit - 1)];
        Press(game, current, time);
    }
    for (std::size_t i = 0; i < ARROWS.size(); ++i) {
        const double time = KeyPlay::KeyTime(ARROWS[i]);
        if (time < 0 || !answering) continue;
        switch (map.arrows) {
            case GameKeyMap::Arrows::Buttons:
                if (map.arrowButtons[i]) Press(game, KeyPlay::FirstShownButton(gameNode, map.arrowButtons[i]), time);
                break;
            case GameKeyMap::Arrows::Game:
                // Buttons are checked for cover when pressed; the game's own answer needs it here.
                if (!MessagePanel::IsShow() && !SceneLoader::AnyCovering()) mini->OnArrowKey(ARROWS[i], time);
                break;
            case GameKeyMap::Arrows::Focus:
                if (!primary) current = Neighbour(reachable, current, ARROWS[i]);
                break;
        }
    }
    if (const double time = KeyPlay::PrimaryKeyTime(); time >= 0) {
        if (primary) Press(game, primary, time);
        else if (focusMoves) Press(game, current, time);
    }

    cursor = current ? current->GetNode() : nullptr;
    focus.Set(primary ? primary : focusMoves ? current : nullptr);
}
