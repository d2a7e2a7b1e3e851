#pragma once
// Group opacity and interaction switch for a subtree.
//
// The renderer multiplies every Graphic's alpha by the alpha of each enclosing group (AlphaSource).
// Pointer routing skips the subtree of a group with blocksRaycasts off, and widgets under a group
// with interactable off do not react.
// Scene props: "alpha", "interactable", "blocksRaycasts".
#include "core/Component.h"
#include "ui/Graphic.h"

namespace engine {

class OpacityGroup : public Component, public AlphaSource {
    ENGINE_COMPONENT(OpacityGroup)
public:
    float alpha = 1.f;
    bool interactable = true;
    bool blocksRaycasts = true;

    float GroupAlpha() const override { return alpha; }
    void Configure(const JsonValue& props) override;

    /// Product of the alphas of the enabled groups on `node` and its ancestors.
    static float CombinedAlpha(const Node* node);
    /// False when an enabled group on `node` or above has interactable off.
    static bool AllowsInteraction(const Node* node);
    /// False when an enabled group on `node` or above has blocksRaycasts off.
    static bool AllowsRaycasts(const Node* node);
};

} // namespace engine
