#pragma once
// Sizes its node to its content: the node's layout group (a scroll list's content) or its
// Graphic's natural size (a text). Runs in the Layout stage before the layout groups place
// children, deepest nodes first. The node grows away from its pivot.
// Scene props: "horizontalFit", "verticalFit": "Unconstrained" | "MinSize" | "PreferredSize".
#include "core/Component.h"

#include <memory>

namespace engine {

class LayoutRebuilder;

class ContentSizeFitter : public Component {
    ENGINE_COMPONENT(ContentSizeFitter)
public:
    enum class FitMode { Unconstrained, MinSize, PreferredSize };
    FitMode horizontalFit = FitMode::Unconstrained;
    FitMode verticalFit = FitMode::Unconstrained;

    ~ContentSizeFitter() override;
    void Configure(const JsonValue& props) override;
    void OnEnable() override;
    void OnDisable() override;

    /// Applies the fit now.
    void Fit();

private:
    std::weak_ptr<LayoutRebuilder> rebuilder_;
};

} // namespace engine
