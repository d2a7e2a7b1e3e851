/*
 * Turns simulated user actions into events on the running engine's InputSystem. The low-level
 * calls only queue an event, while the gestures combine them with Harness::StepFrame so that the
 * engine processes each phase in a frame of its own. The overloads that take a path first resolve
 * it to a screen position through Harness::Find and then use the position-based gesture.
 */
#include "testing/InputDriver.h"

#include "core/Node.h"
#include "input/InputSystem.h"
#include "testing/Harness.h"

namespace engine {

namespace {
// Looked up on each call rather than stored, so a driver keeps working after
// Harness::RestartEngine. With no engine the queue calls log an error and do nothing.
InputSystem* System() {
    InputSystem* s = InputSystem::Get();
    if (!s) Log::Error("InputDriver: no engine is running");
    return s;
}
} // namespace

// The lookup is made only for its error message when no engine is running.
InputDriver::InputDriver(Harness& harness) : harness_(harness) { System(); }

void InputDriver::Down(Vec2 screen, int finger) {
    if (auto* s = System()) s->QueueTouch(finger, InputSystem::TouchEvent::Down, screen);
}
void InputDriver::Move(Vec2 screen, int finger) {
    if (auto* s = System()) s->QueueTouch(finger, InputSystem::TouchEvent::Move, screen);
}
void InputDriver::Up(Vec2 screen, int finger) {
    if (auto* s = System()) s->QueueTouch(finger, InputSystem::TouchEvent::Up, screen);
}
void InputDriver::Cancel(Vec2 screen, int finger) {
    if (auto* s = System()) s->QueueTouch(finger, InputSystem::TouchEvent::Cancel, screen);
}
void InputDriver::KeyPress(engine::Key key, bool repeat) {
    if (auto* s = System()) s->QueueKey(key, repeat);
}
void InputDriver::TextInput(std::string utf8) {
    if (auto* s = System()) s->QueueText(std::move(utf8));
}
void InputDriver::Wheel(Vec2 screen, Vec2 steps) {
    if (auto* s = System()) s->QueueScroll(steps, screen);
}

void InputDriver::Tap(Vec2 screen, int finger) {
    Down(screen, finger);
    // Press and release need separate frames, so the app sees the finger held down in between.
    harness_.StepFrame();
    Up(screen, finger);
    harness_.StepFrame();
}

bool InputDriver::Tap(std::string_view path) {
    auto c = CenterOf(path);
    if (!c) return false;
    // The position is fixed before the press; a node that moves during the tap is not followed.
    Tap(*c);
    return true;
}

void InputDriver::Swipe(Vec2 from, Vec2 to, int frames, int finger) {
    // At least one move is made, which also keeps the division below from dividing by zero. The
    // press and the release add two frames, so 8 moves take 10.
    frames = frames < 1 ? 1 : frames;
    Down(from, finger);
    harness_.StepFrame();
    for (int i = 1; i <= frames; ++i) {
        // With 4 frames, t runs 0.25, 0.5, 0.75, 1, so the last move already reaches the end point
        // and the release adds no travel.
        float t = float(i) / float(frames);
        Move(from + (to - from) * t, finger);
        harness_.StepFrame();
    }
    Up(to, finger);
    harness_.StepFrame();
}

bool InputDriver::Swipe(std::string_view path, Vec2 delta, int frames) {
    auto c = CenterOf(path);
    if (!c) return false;
    Swipe(*c, *c + delta, frames);
    return true;
}

void InputDriver::PressBack() { PressKey(engine::Key::Escape); }

void InputDriver::PressKey(engine::Key key) {
    KeyPress(key);
    harness_.StepFrame();
}

void InputDriver::Type(std::string utf8) {
    TextInput(std::move(utf8));
    harness_.StepFrame();
}

void InputDriver::Scroll(Vec2 screen, Vec2 steps) {
    Wheel(screen, steps);
    harness_.StepFrame();
}

// The node must not be null. Without an input system there is no conversion, and the world
// position is returned as it is.
Vec2 InputDriver::CenterOf(const Node* node) {
    Vec2 world = node->WorldRect().Center();
    auto* s = InputSystem::Get();
    return s ? s->WorldToScreen(world) : world;
}

std::optional<Vec2> InputDriver::CenterOf(std::string_view path) const {
    Node* n = harness_.Find(path);
    if (!n) return std::nullopt;
    return CenterOf(n);
}

} // namespace engine
