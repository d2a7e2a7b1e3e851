#pragma once
// Children in one row (HorizontalLayoutGroup) or one column (VerticalLayoutGroup), `spacing`
// apart, in sibling order (reversed with reverseArrangement).
//  - childControlWidth/Height: the group sets the child's size on that axis from its layout
//    sizes (preferred, grown by flexible shares of any room left); otherwise the child keeps its
//    own size.
//  - childForceExpandWidth/Height: children share the spare room on that axis (on the cross
//    axis: a controlled child fills it).
// Scene props: those of LayoutGroup plus "spacing", "childControlWidth", "childControlHeight",
// "childForceExpandWidth", "childForceExpandHeight", "reverseArrangement".
#include "ui/LayoutGroup.h"

namespace engine {

class LinearLayoutGroup : public LayoutGroup {
public:
    float spacing = 0;
    bool childControlWidth = false, childControlHeight = false;
    bool childForceExpandWidth = false, childForceExpandHeight = false;
    bool reverseArrangement = false;

    void Configure(const JsonValue& props) override;
    LayoutSizes CalculateSizes(int axis) const override;
    void ArrangeChildren() override;

protected:
    explicit LinearLayoutGroup(int mainAxis) : mainAxis_(mainAxis) {}

private:
    bool Controls(int axis) const { return axis == 0 ? childControlWidth : childControlHeight; }
    bool Expands(int axis) const { return axis == 0 ? childForceExpandWidth : childForceExpandHeight; }
    /// A child's sizes on `axis` as this group sees them (its own size when not controlled).
    LayoutSizes ChildSizes(const Node* child, int axis) const;
    void ArrangeAxis(const std::vector<Node*>& children, int axis);
    int mainAxis_;
};

class HorizontalLayoutGroup : public LinearLayoutGroup {
    ENGINE_COMPONENT(HorizontalLayoutGroup)
public:
    HorizontalLayoutGroup() : LinearLayoutGroup(0) {}
};

class VerticalLayoutGroup : public LinearLayoutGroup {
    ENGINE_COMPONENT(VerticalLayoutGroup)
public:
    VerticalLayoutGroup() : LinearLayoutGroup(1) {}
};

} // namespace engine
