#include "Scripts/Utils/BackStack.h"

void BackStack::Push(Action action) { actions_.push_back(std::move(action)); }

BackStack::Action BackStack::Pop() {
    static const Action doNothing = [] {};
    if (actions_.empty()) return doNothing;
    Action top = std::move(actions_.back());
    actions_.pop_back();
    return top;
}

void BackStack::SetBegin(Action action) {
    actions_.clear();
    actions_.push_back(std::move(action));
}

void BackStack::Back() {
    if (!backEnable || actions_.empty()) return;
    // A copy: the action may pop or replace itself while it runs.
    Action top = actions_.back();
    if (top) top();
}
