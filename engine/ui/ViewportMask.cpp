#include "ui/ViewportMask.h"

#include "core/Component.h"

namespace engine {

void EnsureViewportMask(Node* viewport) {
    if (!viewport) return;
    for (auto& c : viewport->Components())
        if (c->TypeName() == "RectMask") return;
    if (auto mask = ComponentRegistry::Create("RectMask")) viewport->AttachComponent(std::move(mask));
}

} // namespace engine
