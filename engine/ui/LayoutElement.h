#pragma once
// Overrides a child's sizes for its parent's layout group, or takes it out of layout.
// Scene props: "ignoreLayout", "minWidth", "minHeight", "preferredWidth", "preferredHeight",
// "flexibleWidth", "flexibleHeight" (negative = not set).
#include "core/Component.h"

namespace engine {

class LayoutElement : public Component {
    ENGINE_COMPONENT(LayoutElement)
public:
    bool ignoreLayout = false;
    Vec2 minSize{-1, -1};
    Vec2 preferredSize{-1, -1};
    Vec2 flexibleSize{-1, -1};

    void Configure(const JsonValue& props) override;
};

} // namespace engine
