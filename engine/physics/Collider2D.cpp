/*
 * Numbers each collider and lists it in the shared CollisionWorld while it is enabled.
 */
#include "physics/Collider2D.h"

#include "physics/CollisionWorld.h"

namespace engine {

namespace {
std::uint64_t nextSerial = 1;
}

Collider2D::Collider2D() : serial_(nextSerial++) {}

Collider2D::~Collider2D() {
    // The lock gives null once the world is gone, so a collider may outlive it. Unregistering
    // again after OnDisable has no effect.
    if (auto w = world_.lock()) w->Unregister(this);
}

void Collider2D::Configure(const JsonValue& props) { isTrigger = JsonBool(props, "isTrigger", isTrigger); }

void Collider2D::OnEnable() {
    world_ = CollisionWorld::Shared();
    if (auto w = world_.lock()) w->Register(this);
}

void Collider2D::OnDisable() {
    if (auto w = world_.lock()) w->Unregister(this);
}

} // namespace engine
