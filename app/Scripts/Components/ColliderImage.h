#pragma once
// An image whose touch area is the 2D collision shape on the same node instead of its rect:
// a pointer hits it only where the shape contains the point (screen coordinates). Without a
// shape it falls back to the rect (logged once). Scene props: those of Image.
#include "ui/Image.h"

namespace engine {
class Collider2D;
}

class ColliderImage : public engine::Image {
    ENGINE_COMPONENT(ColliderImage)
public:
    bool HitTest(engine::Vec2 world) const override;
    /// The collision shape on this node, or nullptr.
    engine::Collider2D* Collider() const;
    std::unique_ptr<engine::Component> Clone() const override;

private:
    mutable bool warned_ = false;
};
