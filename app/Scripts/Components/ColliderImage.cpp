#include "Scripts/Components/ColliderImage.h"

#include "core/Log.h"
#include "physics/Collider2D.h"

ENGINE_REGISTER_COMPONENT(ColliderImage)

engine::Collider2D* ColliderImage::Collider() const {
    return GetNode() ? GetNode()->GetComponent<engine::Collider2D>() : nullptr;
}

bool ColliderImage::HitTest(engine::Vec2 world) const {
    engine::Collider2D* collider = Collider();
    if (!collider) {
        if (!warned_) {
            warned_ = true;
            engine::Log::Warning("[ColliderImage] " + (GetNode() ? GetNode()->Path() : std::string("?")) +
                                 " has no collision shape; its rect is its touch area");
        }
        return Image::HitTest(world);
    }
    if (hitFilter && !hitFilter(world)) return false;
    return collider->OverlapPoint(world);
}

std::unique_ptr<engine::Component> ColliderImage::Clone() const {
    auto copy = std::make_unique<ColliderImage>();
    CopySettingsTo(*copy);
    return copy;
}
