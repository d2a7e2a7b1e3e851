/*
 * Holds what the layout groups share: registration with the LayoutRebuilder while enabled,
 * choosing which children take part, measuring them and placing them. Derived groups supply
 * CalculateSizes and ArrangeChildren, and use LayoutChildren, ElementSizes and PlaceChild for the
 * common steps. Offsets passed to PlaceChild run from the parent's upper-left corner, right and
 * down.
 */
#include "ui/LayoutGroup.h"

#include "ui/Graphic.h"
#include "ui/LayoutElement.h"
#include "ui/LayoutRebuilder.h"

namespace engine {

LayoutGroup::~LayoutGroup() {
    // The rebuilder is held weakly, so a group that outlives it simply skips unregistering.
    if (auto r = rebuilder_.lock()) r->Unregister(this);
}

void LayoutGroup::OnEnable() {
    rebuilder_ = LayoutRebuilder::Shared();
    if (auto r = rebuilder_.lock()) r->Register(this);
}

void LayoutGroup::OnDisable() {
    if (auto r = rebuilder_.lock()) r->Unregister(this);
}

void LayoutGroup::Configure(const JsonValue& props) {
    if (auto it = props.find("padding"); it != props.end()) {
        const JsonValue& p = *it;
        auto num = [](const JsonValue& v, float def) { return v.is_number() ? v.get<float>() : def; };
        if (p.is_array() && p.size() == 4) {
            // The order is left, right, top, bottom. An entry that is not a number counts as 0,
            // whereas a side missing from the object form keeps its value.
            padding = {num(p[0], 0), num(p[1], 0), num(p[2], 0), num(p[3], 0)};
        } else if (p.is_number()) {
            float v = p.get<float>();
            padding = {v, v, v, v};
        } else if (p.is_object()) {
            padding = {JsonFloat(p, "left", padding.left), JsonFloat(p, "right", padding.right),
                       JsonFloat(p, "top", padding.top), JsonFloat(p, "bottom", padding.bottom)};
        }
    }
    childAlignment = ParseAnchor(JsonString(props, "childAlignment"), childAlignment);
}

std::vector<Node*> LayoutGroup::LayoutChildren() const {
    std::vector<Node*> out;
    for (auto& ch : GetNode()->Children()) {
        if (!ch->ActiveSelf() || ch->IsDestroying()) continue;
        // A disabled LayoutElement does not take its node out of layout.
        if (auto* le = ch->GetComponent<LayoutElement>(); le && le->Enabled() && le->ignoreLayout) continue;
        out.push_back(ch.get());
    }
    return out;
}

LayoutSizes LayoutGroup::ElementSizes(const Node* node, int axis) {
    LayoutSizes s;
    bool fromGroup = false;
    // An enabled group on the node decides its sizes; the graphic's natural size is used only when
    // there is none.
    for (auto& c : node->Components()) {
        if (auto* g = dynamic_cast<LayoutGroup*>(c.get()); g && g->Enabled()) {
            s = g->CalculateSizes(axis);
            fromGroup = true;
            break;
        }
    }
    if (!fromGroup)
        if (auto* gr = node->GetComponent<Graphic>(); gr && gr->Enabled()) {
            Vec2 n = gr->NaturalSize();
            s.preferred = axis == 0 ? n.x : n.y;
        }
    // Applied last and per value, so an element can override the preferred size and leave the
    // measured minimum.
    if (auto* le = node->GetComponent<LayoutElement>(); le && le->Enabled()) {
        float mn = axis == 0 ? le->minSize.x : le->minSize.y;
        float pr = axis == 0 ? le->preferredSize.x : le->preferredSize.y;
        float fl = axis == 0 ? le->flexibleSize.x : le->flexibleSize.y;
        if (mn >= 0) s.min = mn;
        if (pr >= 0) s.preferred = pr;
        if (fl >= 0) s.flexible = fl;
    }
    // A minimum of 120 with a preferred size of 80 yields a preferred size of 120.
    if (s.preferred < s.min) s.preferred = s.min;
    return s;
}

void LayoutGroup::PlaceChild(Node* child, int axis, float offset, float size) {
    RectTransform& r = child->Rect();
    if (axis == 0) {
        r.anchorMin.x = r.anchorMax.x = 0;
        r.sizeDelta.x = size;
        // The position refers to the pivot: offset 20, size 100 and pivot 0.5 give 70.
        r.anchoredPosition.x = offset + size * r.pivot.x;
    } else {
        r.anchorMin.y = r.anchorMax.y = 1;
        r.sizeDelta.y = size;
        // Y points up from the top anchor, hence the signs: offset 20, size 50 and pivot 0.5 give
        // -45.
        r.anchoredPosition.y = -offset - size * (1 - r.pivot.y);
    }
}

float LayoutGroup::AlignmentFactor(TextAnchor anchor, int axis) {
    int i = static_cast<int>(anchor);
    // Relies on the anchors being numbered row by row in threes: MiddleRight is 5, so 5 % 3 gives
    // 1.0 across and 5 / 3 gives 0.5 down.
    return (axis == 0 ? i % 3 : i / 3) * 0.5f;
}

TextAnchor LayoutGroup::ParseAnchor(const std::string& name, TextAnchor def) {
    // Must stay in TextAnchor order, because the index is cast straight to the enum.
    static const char* names[] = {"UpperLeft",   "UpperCenter", "UpperRight",  "MiddleLeft", "MiddleCenter",
                                  "MiddleRight", "LowerLeft",   "LowerCenter", "LowerRight"};
    for (int i = 0; i < 9; ++i)
        if (name == names[i]) return static_cast<TextAnchor>(i);
    return def;
}

} // namespace engine
