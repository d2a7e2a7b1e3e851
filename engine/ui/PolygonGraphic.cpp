#include "ui/PolygonGraphic.h"

#include "core/Node.h"
#include "core/JsonColor.h"

#include <algorithm>
#include <cmath>

namespace engine {

void PolygonGraphic::SetSides(int sides) {
    sides_ = std::clamp(sides, 3, 256);
    SetVerticesDirty();
}

void PolygonGraphic::SetInnerRatio(float ratio) {
    innerRatio_ = Clamp01(ratio);
    SetVerticesDirty();
}

void PolygonGraphic::SetCenterColor(Color c) {
    centerColor_ = c;
    centerSet_ = true;
    SetVerticesDirty();
}

void PolygonGraphic::SetEdgeColor(Color c) {
    color = c;
    SetVerticesDirty();
}

void PolygonGraphic::Update() {
    // Colour and size are plain fields; notice their changes.
    Vec2 size = GetNode() ? GetNode()->RectSize() : Vec2{};
    if (!(color == lastColor_) || !(size == lastSize_)) SetVerticesDirty();
}

void PolygonGraphic::OnPopulateMesh(MeshBuilder& mesh) {
    Node* n = GetNode();
    if (!n) return;
    Rect r = n->LocalRect();
    lastColor_ = color;
    lastSize_ = n->RectSize();
    Vec2 c = r.Center();
    float rx = r.w / 2, ry = r.h / 2;
    Color inner = centerSet_ ? centerColor_ : color;
    int centre = mesh.AddVertex({c, 0}, inner);
    bool star = innerRatio_ < 0.999f;
    int points = star ? sides_ * 2 : sides_;
    float rot = rotation_ * 3.14159265f / 180.f;
    for (int i = 0; i < points; ++i) {
        float a = rot + 3.14159265f / 2 + 6.2831853f * float(i) / float(points);
        float k = star && (i % 2 == 1) ? innerRatio_ : 1.f;
        mesh.AddVertex({{c.x + std::cos(a) * rx * k, c.y + std::sin(a) * ry * k}, 0}, color);
    }
    for (int i = 0; i < points; ++i) mesh.AddTriangle(centre, centre + 1 + i, centre + 1 + (i + 1) % points);
}

void PolygonGraphic::Configure(const JsonValue& props) {
    Graphic::Configure(props);
    sides_ = std::clamp(JsonInt(props, "sides", sides_), 3, 256);
    innerRatio_ = Clamp01(JsonFloat(props, "innerRatio", innerRatio_));
    rotation_ = JsonFloat(props, "rotation", rotation_);
    if (props.is_object() && props.contains("centerColor")) {
        centerColor_ = JsonColor(props, "centerColor", color);
        centerSet_ = true;
    }
    SetVerticesDirty();
}

ENGINE_REGISTER_COMPONENT(PolygonGraphic)

} // namespace engine
