#include "Scripts/Components/RadarMap.h"

#include "core/Engine.h"
#include "core/Log.h"
#include "core/JsonColor.h"
#include "ui/Text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr float TWO_PI = 6.2831855f;
constexpr float MIN_LENGTH = 0.00001f;

engine::Vec3 Normalised(engine::Vec3 v) {
    const float length = v.Length();
    return length > MIN_LENGTH ? v * (1.f / length) : engine::Vec3{0, 0, 0};
}

} // namespace

RadarMap::RadarMap() : m_Values(std::size_t(m_SideCount), 0.f) {}

std::string RadarMap::FormatValue(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.7g", value);
    return text;
}

// [SECTION] properties

void RadarMap::SetSideCount(int count) {
    count = std::max(0, count);
    if (count != m_SideCount) {
        m_Values.resize(std::size_t(count), 0.f);
        m_SideCount = count;
    }
    SetVerticesDirty();
}

void RadarMap::SetSplit(int split) {
    m_Split = split;
    SetVerticesDirty();
}

void RadarMap::SetRadius(float radius) {
    m_Radius = radius;
    SetVerticesDirty();
}

void RadarMap::SetLineColor(engine::Color color) {
    m_LineColor = color;
    SetVerticesDirty();
}

void RadarMap::SetWidth(float width) {
    m_Width = width;
    SetVerticesDirty();
}

void RadarMap::Configure(const engine::JsonValue& props) {
    MeshGraphic::Configure(props);
    SetSideCount(engine::JsonInt(props, "sideCount", m_SideCount));
    m_Split = engine::JsonInt(props, "split", m_Split);
    m_Radius = engine::JsonFloat(props, "radius", m_Radius);
    m_LineColor = engine::JsonColor(props, "lineColor", m_LineColor);
    m_Width = engine::JsonFloat(props, "width", m_Width);
    m_MinValue = engine::JsonFloat(props, "minValue", m_MinValue);
    m_MaxValue = engine::JsonFloat(props, "maxValue", m_MaxValue);
    SetVerticesDirty();
}

void RadarMap::OnStart() {
    valueTexts.clear();
    for (engine::Node* label : RefList("valueTexts")) valueTexts.emplace_back(label);
}

// [SECTION] data and animation

void RadarMap::SetData(const std::vector<float>& values, bool useAnmi) {
    if (int(values.size()) != m_SideCount) {
        engine::Log::Error("数据应尽量和雷达图边数保持一致");
        SetSideCount(int(values.size()));
    }
    if (!useAnmi) {
        m_Values = values;
        SetVerticesDirty();
        return;
    }
    StopRoutine(twnner);
    twnner = StartRoutine(Animate(m_Values, values));
}

bool RadarMap::IsAnimating() const {
    auto* engine = engine::Engine::CurrentOrNull();
    return engine && engine->Routines().IsRunning(twnner);
}

engine::Routine RadarMap::Animate(std::vector<float> from, std::vector<float> to) {
    m_Values = from;
    m_Values.resize(to.size(), 0.f);
    from.resize(to.size(), 0.f);
    for (int step = 1; step <= ANIMATION_STEPS; ++step) {
        co_await engine::WaitSeconds{ANIMATION_STEP_SECONDS};
        const float t = std::clamp(float(step) / float(ANIMATION_STEPS), 0.f, 1.f);
        for (std::size_t i = 0; i < to.size(); ++i)
            m_Values[i] = step == ANIMATION_STEPS ? to[i] : from[i] + (to[i] - from[i]) * t;
        SetVerticesDirty();
    }
    twnner = {};
}

// [SECTION] mesh

std::vector<engine::Vec3> RadarMap::Corners() const {
    std::vector<engine::Vec3> corners;
    if (m_SideCount <= 0) return corners;
    const float a = TWO_PI / float(m_SideCount);
    for (int i = 0; i < m_SideCount; ++i)
        corners.push_back({std::sin(a * float(i)) * m_Radius, std::cos(a * float(i)) * m_Radius, 0});
    return corners;
}

void RadarMap::OnPopulateMesh(engine::MeshBuilder& mesh) {
    const std::vector<engine::Vec3> corners = Corners();
    AddGrid(mesh, corners);
    AddData(mesh, corners);
}

void RadarMap::AddGrid(engine::MeshBuilder& mesh, const std::vector<engine::Vec3>& corners) const {
    const int n = int(corners.size());
    if (n == 0 || m_Split <= 0) return;
    const int ringVertices = 2 * n;
    for (int l = 1; l <= m_Split; ++l) {
        const int b = mesh.VertexCount();
        for (int i = 0; i < n; ++i) {
            const engine::Vec3 p = corners[std::size_t(i)] * (float(l) / float(m_Split));
            const engine::Vec3 d = Normalised(p) * m_Width;
            mesh.AddVertex(p - d, m_LineColor);
            mesh.AddVertex(p + d, m_LineColor);
        }
        for (int i = 0; i < n; ++i) {
            const int k = 2 * i;
            mesh.AddTriangle(b + k, b + k + 1, b + (k + 2) % ringVertices);
            mesh.AddTriangle(b + (k + 2) % ringVertices, b + k + 1, b + (k + 3) % ringVertices);
        }
    }
    for (int i = 0; i < n; ++i) {
        const engine::Vec3 p = corners[std::size_t(i)];
        const engine::Vec3 q = corners[std::size_t((i + n - 1) % n)];
        const engine::Vec3 tip = Normalised(p + q) * m_Width;
        const float length = p.Length();
        const engine::Vec3 h =
            length > MIN_LENGTH ? engine::Vec3{p.y / length, -p.x / length, 0} : engine::Vec3{0, 0, 0};
        const int v = mesh.AddVertex(tip, m_LineColor);
        mesh.AddVertex(p - h * m_Width, m_LineColor);
        mesh.AddVertex(p + h * m_Width, m_LineColor);
        mesh.AddTriangle(v, v + 1, v + 2);
    }
}

void RadarMap::AddData(engine::MeshBuilder& mesh, const std::vector<engine::Vec3>& corners) {
    const int n = int(corners.size());
    if (n == 0 || int(m_Values.size()) != n) return;
    const int c = mesh.VertexCount();
    vertexPositionList.clear();
    mesh.AddVertex({0, 0, 0}, color);
    const float range = m_MaxValue - m_MinValue;
    for (int i = 0; i < n; ++i) {
        const float f = range != 0 ? (m_Values[std::size_t(i)] - m_MinValue) / range : 0.f;
        const engine::Vec3 point = corners[std::size_t(i)] * f;
        mesh.AddVertex(point, color);
        vertexPositionList.push_back(point);
        needsUIUpdate = true;
    }
    for (int j = 2; j <= n; ++j) mesh.AddTriangle(c, c + j - 1, c + j);
    mesh.AddTriangle(c, c + n, c + 1);
}

// [SECTION] labels

void RadarMap::LateUpdate() {
    Mesh(); // a dirty mesh is rebuilt before its labels move
    if (needsUIUpdate) RefreshLabels();
}

void RadarMap::RefreshLabels() {
    needsUIUpdate = false;
    for (std::size_t k = 0; k < vertexPositionList.size() && k < valueTexts.size(); ++k) {
        engine::Node* label = valueTexts[k].Get();
        if (!label) continue;
        if (auto* text = label->GetComponent<engine::Text>()) text->text = FormatValue(m_Values[k]);
        label->SetLocalPosition(vertexPositionList[k]);
    }
}

ENGINE_REGISTER_COMPONENT(RadarMap)
