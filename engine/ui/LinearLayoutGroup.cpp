/*
 * Measures and places children along one axis at a time. ChildSizes feeds both CalculateSizes,
 * which reports what the group would like, and ArrangeAxis, which divides the rect it really has.
 * mainAxis_ decides whether an axis lines children up one after another or treats each child
 * separately.
 */
#include "ui/LinearLayoutGroup.h"

#include <algorithm>

namespace engine {

void LinearLayoutGroup::Configure(const JsonValue& props) {
    LayoutGroup::Configure(props);
    spacing = JsonFloat(props, "spacing", spacing);
    childControlWidth = JsonBool(props, "childControlWidth", childControlWidth);
    childControlHeight = JsonBool(props, "childControlHeight", childControlHeight);
    childForceExpandWidth = JsonBool(props, "childForceExpandWidth", childForceExpandWidth);
    childForceExpandHeight = JsonBool(props, "childForceExpandHeight", childForceExpandHeight);
    reverseArrangement = JsonBool(props, "reverseArrangement", reverseArrangement);
}

LayoutSizes LinearLayoutGroup::ChildSizes(const Node* child, int axis) const {
    if (Controls(axis)) {
        LayoutSizes s = ElementSizes(child, axis);
        // Forced expansion gives a child at least one share of spare room; a larger flexible value
        // is kept.
        if (Expands(axis)) s.flexible = std::max(s.flexible, 1.f);
        return s;
    }
    float size = axis == 0 ? child->RectSize().x : child->RectSize().y;
    // Min equals preferred here, so a child the group doesn't control is never counted as able to
    // shrink.
    return {size, size, Expands(axis) ? 1.f : 0.f};
}

LayoutSizes LinearLayoutGroup::CalculateSizes(int axis) const {
    auto children = LayoutChildren();
    LayoutSizes total;
    for (Node* ch : children) {
        LayoutSizes s = ChildSizes(ch, axis);
        // Lengths add up along the main axis, while the largest child decides the cross axis.
        // Preferred sizes 100 and 50 with spacing 10 and total padding 20 give 180 on the main
        // axis, 120 on the cross axis.
        if (axis == mainAxis_) {
            total.min += s.min;
            total.preferred += s.preferred;
            total.flexible += s.flexible;
        } else {
            total.min = std::max(total.min, s.min);
            total.preferred = std::max(total.preferred, s.preferred);
            total.flexible = std::max(total.flexible, s.flexible);
        }
    }
    // The size test also keeps the unsigned size() - 1 from wrapping when there are no children.
    if (axis == mainAxis_ && children.size() > 1) {
        float gaps = spacing * float(children.size() - 1);
        total.min += gaps;
        total.preferred += gaps;
    }
    total.min += PaddingTotal(axis);
    total.preferred += PaddingTotal(axis);
    return total;
}

void LinearLayoutGroup::ArrangeChildren() {
    auto children = LayoutChildren();
    if (reverseArrangement) std::reverse(children.begin(), children.end());
    // Width goes first, so sizes read for the height pass see the widths just set.
    ArrangeAxis(children, 0);
    ArrangeAxis(children, 1);
}

void LinearLayoutGroup::ArrangeAxis(const std::vector<Node*>& children, int axis) {
    Vec2 rectSize = GetNode()->RectSize();
    float inner = (axis == 0 ? rectSize.x : rectSize.y) - PaddingTotal(axis);
    float align = AlignmentFactor(childAlignment, axis);
    float start = PaddingStart(axis);

    if (axis != mainAxis_) {
        for (Node* ch : children) {
            LayoutSizes s = ChildSizes(ch, axis);
            float size = s.preferred;
            // A filling child takes the inner size, others their preferred size limited to it, but
            // neither goes below min. Raising the upper bound to min keeps std::clamp's bounds in
            // order when the rect is too small.
            if (Controls(axis))
                size = Expands(axis) || s.flexible > 0 ? std::max(inner, s.min)
                                                       : std::clamp(size, s.min, std::max(s.min, inner));
            PlaceChild(ch, axis, start + (inner - size) * align, size);
        }
        return;
    }

    std::vector<LayoutSizes> sizes;
    float sumMin = 0, sumPref = 0, sumFlex = 0;
    for (Node* ch : children) {
        sizes.push_back(ChildSizes(ch, axis));
        sumMin += sizes.back().min;
        sumPref += sizes.back().preferred;
        sumFlex += sizes.back().flexible;
    }
    float gaps = children.size() > 1 ? spacing * float(children.size() - 1) : 0;
    float room = inner - gaps;

    // Controlled children shrink from preferred toward min when room is short.
    float shrink = 1;
    // Requiring sumPref > sumMin avoids a division by zero. With minimums 50 and 50, preferred 100
    // and 200 and room 200, shrink is 0.5 and the lengths become 75 and 125.
    if (Controls(axis) && sumPref > room && sumPref > sumMin)
        shrink = std::clamp((room - sumMin) / (sumPref - sumMin), 0.f, 1.f);
    float used = 0;
    std::vector<float> lengths;
    for (auto& s : sizes) {
        float len = Controls(axis) ? s.min + (s.preferred - s.min) * shrink : s.preferred;
        lengths.push_back(len);
        used += len;
    }
    // Never negative, so children that overflow start at the padding edge whatever the alignment.
    float spare = std::max(0.f, room - used);
    // Spare room goes to flexible children: into their size when controlled, else into their slot.
    std::vector<float> slots = lengths;
    if (spare > 0 && sumFlex > 0) {
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            // Spare 60 with flexible values 1 and 2 adds 20 and 40.
            float extra = spare * sizes[i].flexible / sumFlex;
            slots[i] += extra;
            if (Controls(axis)) lengths[i] += extra;
        }
        spare = 0;
    }
    float pos = start + spare * align;
    for (std::size_t i = 0; i < children.size(); ++i) {
        // Slot and length differ only for uncontrolled children: a length of 40 in a slot of 60,
        // centred, starts 10 in.
        PlaceChild(children[i], axis, pos + (slots[i] - lengths[i]) * align, lengths[i]);
        pos += slots[i] + spacing;
    }
}

ENGINE_REGISTER_COMPONENT(HorizontalLayoutGroup)
ENGINE_REGISTER_COMPONENT(VerticalLayoutGroup)

} // namespace engine
