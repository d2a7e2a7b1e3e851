/*
 * Identifies an owner by its address and finds out whether it still exists: the constructors keep
 * the address with the node's id, and IsGone starts from that id.
 */
#include "Scripts/Utils/ActionOwner.h"

#include "core/Component.h"

#include <algorithm>

namespace {

bool BeingDestroyed(const engine::Node* node) {
    for (; node; node = node->Parent())
        if (node->IsDestroying()) return true;
    return false;
}

} // namespace

ActionOwner::ActionOwner(const engine::Component* component) : key_(component), component_(component) {
    // A deleted component stays a (gone) owner; its pointer is never read.
    if (engine::Component::Exists(component) && component->GetNode()) nodeId_ = component->GetNode()->Id();
}

ActionOwner::ActionOwner(const engine::Node* node) : key_(node), nodeId_(node ? node->Id() : 0) {}

bool ActionOwner::IsGone() const {
    if (IsNone()) return false;
    const engine::Node* node = engine::Node::FromId(nodeId_);
    if (!node || BeingDestroyed(node)) return true;
    if (!component_) return node != key_;
    const auto& components = node->Components();
    // The stored pointer is only compared here. It is read below after a match, since a component
    // missing from the list may already be deleted.
    const bool attached =
        std::any_of(components.begin(), components.end(), [this](const auto& c) { return c.get() == component_; });
    return !attached || component_->internalDestroyed;
}
