#pragma once
// A radar (spider) chart drawn as one triangle mesh: `m_Split` concentric regular polygons with
// one spoke per axis in `m_LineColor` (lines 2 x `m_Width` thick), and the data polygon in the
// element's own colour on top. Axis 0 points straight up; the axes follow clockwise.
//
//   radar->SetData({0.5f, 0.2f, 0.9f, 0.4f, 0.7f, 0.1f}, true);   // animate to new values
//
// A value of `m_MinValue` lies at the centre and `m_MaxValue` on the outer ring (no clamping).
// The animation moves every value in 50 steps of 0.01 s. Optional value labels (ref list
// "valueTexts") follow the data points. Scene settings: "sideCount", "split", "radius",
// "lineColor", "width", "minValue", "maxValue". Main thread only.
#include "core/Math.h"
#include "core/Node.h"
#include "core/Routine.h"
#include "ui/MeshGraphic.h"

#include <string>
#include <vector>

class RadarMap : public engine::MeshGraphic {
    ENGINE_COMPONENT(RadarMap)
public:
    static constexpr int ANIMATION_STEPS = 50;
    static constexpr float ANIMATION_STEP_SECONDS = 0.01f;

    RadarMap();

    int SideCount() const { return m_SideCount; }
    /// A new count keeps the values up to the shorter length (zeros beyond).
    void SetSideCount(int count);
    int Split() const { return m_Split; }
    void SetSplit(int split);
    float Radius() const { return m_Radius; }
    void SetRadius(float radius);
    engine::Color LineColor() const { return m_LineColor; }
    void SetLineColor(engine::Color color);
    float Width() const { return m_Width; }
    void SetWidth(float width);

    /// Shows `values`; a count other than the side count is logged and becomes the side count.
    /// With `useAnmi` the chart moves there from its current values (a running move is replaced).
    void SetData(const std::vector<float>& values, bool useAnmi);
    const std::vector<float>& Values() const { return m_Values; }
    /// Whether a value animation runs.
    bool IsAnimating() const;
    /// A number in general decimal form with at most 7 significant digits ("65.5", "70").
    static std::string FormatValue(double value);
    /// Where the data points were last drawn (local units).
    const std::vector<engine::Vec3>& VertexPositions() const { return vertexPositionList; }

    void Configure(const engine::JsonValue& props) override;
    void OnStart() override;
    void LateUpdate() override;

    std::vector<engine::NodeRef> valueTexts;

protected:
    void OnPopulateMesh(engine::MeshBuilder& mesh) override;

private:
    std::vector<engine::Vec3> Corners() const;
    void AddGrid(engine::MeshBuilder& mesh, const std::vector<engine::Vec3>& corners) const;
    void AddData(engine::MeshBuilder& mesh, const std::vector<engine::Vec3>& corners);
    engine::Routine Animate(std::vector<float> from, std::vector<float> to);
    void RefreshLabels();

    int m_SideCount = 6;
    int m_Split = 3;
    float m_Radius = 100;
    engine::Color m_LineColor{1, 0, 0, 1};
    float m_Width = 1;
    float m_MinValue = -0.33333f;
    float m_MaxValue = 1;
    std::vector<float> m_Values;
    std::vector<engine::Vec3> vertexPositionList;
    engine::RoutineHandle twnner;
    bool needsUIUpdate = false;
};
