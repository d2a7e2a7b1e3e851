#include "engine/ui/Canvas.h"

#include "engine/core/Node.h"
#include "engine/core/Screen.h"

namespace engine {

float Canvas::ScaleFactor() const { return Screen::ScaleFactor(); }

bool Canvas::SortsSubtree() const {
    if (overrideSorting) return true;
    Node* n = GetNode();
    for (Node* p = n ? n->Parent() : nullptr; p; p = p->Parent())
        if (auto* c = p->GetComponent<Canvas>(); c && c->Enabled()) return false;
    return true;
}

void Canvas::Configure(const JsonValue& props) {
    overrideSorting = JsonBool(props, "overrideSorting", overrideSorting);
    sortingOrder = JsonInt(props, "sortingOrder", sortingOrder);
    renderMode = JsonString(props, "renderMode", renderMode);
    cameraName = JsonString(props, "camera", cameraName);
}

ENGINE_REGISTER_COMPONENT(Canvas)

} // namespace engine
