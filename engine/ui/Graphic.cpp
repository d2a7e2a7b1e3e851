#include "ui/Graphic.h"

#include "core/Engine.h"
#include "core/Node.h"
#include "core/JsonColor.h"
#include "ui/UiSystem.h"

namespace engine {

Graphic::Graphic() {
    if (Engine* e = Engine::CurrentOrNull()) UiSystem::Ensure(*e);
}

bool Graphic::HitTest(Vec2 world) const {
    Node* n = GetNode();
    if (!n || !n->WorldRect().Contains(world)) return false;
    return !hitFilter || hitFilter(world);
}

void Graphic::SetNativeSize() {
    Node* n = GetNode();
    Vec2 s = NaturalSize();
    if (!n || (s.x <= 0 && s.y <= 0)) return;
    // Like sizeDelta everywhere: with stretched anchors the natural size adds to the stretch.
    RectTransform& r = n->Rect();
    r.sizeDelta = s;
}

void Graphic::Configure(const JsonValue& props) {
    color = JsonColor(props, "color", color);
    raycastTarget = JsonBool(props, "raycastTarget", raycastTarget);
}

void Graphic::CopyGraphicTo(Graphic& copy) const {
    copy.SetConfigJson(ConfigJson());
    copy.color = color;
    copy.raycastTarget = raycastTarget;
}

} // namespace engine
