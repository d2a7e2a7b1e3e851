#pragma once
// Simulated touches, keys and typing for tests, fed into the running engine's InputSystem.
//
//   Harness h;  h.Boot("Gallery");
//   InputDriver input(h);
//   input.Tap("Canvas/Panel/Button_Ok");           // press, a frame, release, a frame
//   input.Swipe({540, 400}, {540, 1400}, 10);       // over 10 frames
//
// Low-level calls (Down, Move, Up, Key, Text) only queue events for the next frame; the
// high-level ones step frames through the harness. Positions are screen pixels, y up.
// Main thread only.
#include "core/Math.h"
#include "input/Touch.h"

#include <optional>
#include <string>
#include <string_view>

namespace engine {

class Harness;
class Node;

class InputDriver {
public:
    explicit InputDriver(Harness& harness);

    // [SECTION] queued for the next frame
    void Down(Vec2 screen, int finger = 0);
    void Move(Vec2 screen, int finger = 0);
    void Up(Vec2 screen, int finger = 0);
    void Cancel(Vec2 screen, int finger = 0);
    void KeyPress(engine::Key key, bool repeat = false);
    void TextInput(std::string utf8);
    void Wheel(Vec2 screen, Vec2 steps);

    // [SECTION] stepping frames
    /// Press and release at `screen`, one frame each.
    void Tap(Vec2 screen, int finger = 0);
    /// Taps the centre of the node's world rect; false (logged) when the node is missing.
    bool Tap(std::string_view path);
    /// Press at `from`, `frames` moves along the line to `to` (a frame each), release.
    void Swipe(Vec2 from, Vec2 to, int frames = 8, int finger = 0);
    /// Swipes from the centre of the node by `delta`; false when the node is missing.
    bool Swipe(std::string_view path, Vec2 delta, int frames = 8);
    /// Escape for one frame.
    void PressBack();
    void PressKey(engine::Key key);
    /// Types `utf8` in one frame.
    void Type(std::string utf8);
    /// Turns the wheel over `screen` for one frame.
    void Scroll(Vec2 screen, Vec2 steps);

    /// Screen position of the centre of `node`'s world rect.
    static Vec2 CenterOf(const Node* node);
    /// Centre of the node at `path` (searched like Harness::Find), or nullopt (logged).
    std::optional<Vec2> CenterOf(std::string_view path) const;

private:
    Harness& harness_;
};

} // namespace engine
