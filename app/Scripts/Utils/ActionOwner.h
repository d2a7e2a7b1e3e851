#pragma once
// Who a piece of timed work belongs to: a component, a node, or none (the manager's own work).
// A component's work stops when the component is destroyed, a node's when the node is destroyed;
// either counts as gone from the moment its node (or an ancestor) is marked with Destroy().
#include "core/Node.h"

#include <cstddef>

namespace engine {
class Component;
}

class ActionOwner {
public:
    ActionOwner() = default;
    ActionOwner(std::nullptr_t) {}
    ActionOwner(const engine::Component* component);
    ActionOwner(const engine::Node* node);

    /// The key its routines run under: the component or node itself; nullptr for none.
    const void* Key() const { return key_; }
    bool IsNone() const { return key_ == nullptr; }
    /// A component or node that is destroyed or being destroyed (never true for none).
    bool IsGone() const;
    bool operator==(const ActionOwner& other) const { return key_ == other.key_; }

private:
    const void* key_ = nullptr;
    const engine::Component* component_ = nullptr;
    /// The owner node, or the owner component's node: checked before a pointer is trusted.
    engine::NodeId nodeId_ = 0;
};
