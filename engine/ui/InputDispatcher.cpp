/*
 * Keeps a list of enabled dispatchers in the order they were enabled; Current returns the first
 * that is active, and null means no routing.
 */
#include "ui/InputDispatcher.h"

#include "ui/PointerRouter.h"

#include <algorithm>
#include <vector>

namespace engine {

namespace {
std::vector<InputDispatcher*>& Live() {
    static std::vector<InputDispatcher*> live;
    return live;
}
void Forget(InputDispatcher* d) {
    auto& v = Live();
    v.erase(std::remove(v.begin(), v.end(), d), v.end());
}
} // namespace

InputDispatcher::~InputDispatcher() { Forget(this); }

void InputDispatcher::OnEnable() {
    // Removing first keeps a repeated enable from listing this twice, which would leave no more
    // than one entry per dispatcher.
    Forget(this);
    Live().push_back(this);
    PointerRouter::Get(); // routing starts with the first enabled dispatcher
}

void InputDispatcher::OnDisable() { Forget(this); }

InputDispatcher* InputDispatcher::Current() {
    for (InputDispatcher* d : Live())
        if (d->IsActiveAndEnabled()) return d;
    return nullptr;
}

ENGINE_REGISTER_COMPONENT(InputDispatcher)

} // namespace engine
