#pragma once
// Relays the 2D trigger contacts of its node: when a contact begins, onCollisionEnter fires with
// the other collision shape. Main thread only.
#include "core/Component.h"
#include "ui/Signal.h"

namespace engine {
class Collider2D;
}

class UICollisionHandler : public engine::Component {
    ENGINE_COMPONENT(UICollisionHandler)
public:
    engine::Signal<engine::Collider2D*> onCollisionEnter;

    void OnTriggerEnter(engine::Collider2D* other) override;
};
