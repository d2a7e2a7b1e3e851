#pragma once
// The stack of back actions that the device's back key and the screens' back buttons share:
// the top is the current one. Main thread only.
#include <cstddef>
#include <functional>
#include <vector>

class BackStack {
public:
    using Action = std::function<void()>;

    void Push(Action action);
    /// Removes and returns the top; on an empty stack, an action that does nothing.
    Action Pop();
    /// Empties the stack and pushes `action` as its only entry.
    void SetBegin(Action action);
    /// Runs the top action without removing it, when backEnable is set and the stack is not empty.
    void Back();
    std::size_t Count() const { return actions_.size(); }

    /// Back key handling on.
    bool backEnable = true;

private:
    std::vector<Action> actions_;
};
