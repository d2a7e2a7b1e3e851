#pragma once
// A regular polygon or star filling the node's rect, built as a mesh: a centre colour blending
// to an edge colour. A small MeshGraphic that scene files can use directly (badges, sparkles).
//
// Scene file properties: "sides" (>= 3), "innerRatio" (0..1; < 1 makes a star with that inner
// radius), "rotation" (degrees), "color" (edge), "centerColor" (defaults to the edge colour).
#include "ui/MeshGraphic.h"

namespace engine {

class PolygonGraphic : public MeshGraphic {
    ENGINE_COMPONENT(PolygonGraphic)
public:
    PolygonGraphic() { raycastTarget = false; }

    void SetSides(int sides);
    int Sides() const { return sides_; }
    void SetInnerRatio(float ratio);
    float InnerRatio() const { return innerRatio_; }
    void SetCenterColor(Color c);
    void SetEdgeColor(Color c);

    void Configure(const JsonValue& props) override;
    void Update() override;

protected:
    void OnPopulateMesh(MeshBuilder& mesh) override;

private:
    int sides_ = 5;
    float innerRatio_ = 1.f;
    float rotation_ = 0;
    Color centerColor_ = Color::White();
    bool centerSet_ = false;
    Color lastColor_ = Color::Clear();
    Vec2 lastSize_;
};

} // namespace engine
