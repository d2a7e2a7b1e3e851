#pragma once
// Base of the layout groups: places the node's active children (those without a LayoutElement
// that ignores layout) inside its rect minus padding. Layout runs every frame in the Layout stage
// (parents before children) and at once through LayoutRebuilder::ForceRebuild. A placed child is
// anchored to the group's upper-left corner; its pivot is kept.
//
// Scene props: "padding" ([left, right, top, bottom] or {"left":..}), "childAlignment"
// ("UpperLeft" .. "LowerRight").
#include "core/Component.h"
#include "gfx/TextLayout.h"

#include <memory>
#include <vector>

namespace engine {

class LayoutRebuilder;

struct Padding {
    float left = 0, right = 0, top = 0, bottom = 0;
};

/// Sizes of an element along one axis, canvas units.
struct LayoutSizes {
    float min = 0, preferred = 0, flexible = 0;
};

class LayoutGroup : public Component {
public:
    Padding padding;
    TextAnchor childAlignment = TextAnchor::UpperLeft;

    ~LayoutGroup() override;
    void Configure(const JsonValue& props) override;
    void OnEnable() override;
    void OnDisable() override;

    /// This group's own sizes along `axis` (0 = x, 1 = y), from its children.
    virtual LayoutSizes CalculateSizes(int axis) const = 0;
    /// Sizes and positions the children now.
    virtual void ArrangeChildren() = 0;

    /// The children the group lays out, in sibling order.
    std::vector<Node*> LayoutChildren() const;

    /// An element's sizes along `axis`: its own layout group's, else its Graphic's natural size as
    /// the preferred size, with a LayoutElement's values taking precedence.
    static LayoutSizes ElementSizes(const Node* node, int axis);
    /// Puts `child` at `offset` from the group's left (axis 0) or top (axis 1) edge with `size`.
    static void PlaceChild(Node* child, int axis, float offset, float size);
    /// 0, 0.5 or 1 along `axis`: from the left for x, from the top for y.
    static float AlignmentFactor(TextAnchor anchor, int axis);
    static TextAnchor ParseAnchor(const std::string& name, TextAnchor def);

protected:
    float PaddingStart(int axis) const { return axis == 0 ? padding.left : padding.top; }
    float PaddingTotal(int axis) const {
        return axis == 0 ? padding.left + padding.right : padding.top + padding.bottom;
    }

private:
    std::weak_ptr<LayoutRebuilder> rebuilder_;
};

} // namespace engine
