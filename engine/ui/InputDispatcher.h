#pragma once
// The component that switches UI pointer routing on (scenes put it on a node "EventSystem").
// Routing runs while at least one InputDispatcher is active and enabled; disabling all of them
// stops clicks, drags and wheel on widgets while raw touches and keys still reach Input.
#include "core/Component.h"

namespace engine {

class InputDispatcher : public Component {
    ENGINE_COMPONENT(InputDispatcher)
public:
    ~InputDispatcher() override;
    void OnEnable() override;
    void OnDisable() override;

    /// The first active and enabled dispatcher, or nullptr.
    static InputDispatcher* Current();
};

} // namespace engine
