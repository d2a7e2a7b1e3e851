/*
 * Answers alpha and input queries for a node by walking its parent chain through ForEachGroup.
 * Each query passes a callback whose result says whether the walk continues.
 */
#include "ui/OpacityGroup.h"

namespace engine {

void OpacityGroup::Configure(const JsonValue& props) {
    alpha = Clamp01(JsonFloat(props, "alpha", alpha));
    interactable = JsonBool(props, "interactable", interactable);
    blocksRaycasts = JsonBool(props, "blocksRaycasts", blocksRaycasts);
}

namespace {
// Visits the enabled groups from `node` upward until `f` says stop.
template <class F> void ForEachGroup(const Node* node, F&& f) {
    for (const Node* n = node; n; n = n->Parent())
        for (auto& c : n->Components()) {
            auto* g = dynamic_cast<const OpacityGroup*>(c.get());
            // A disabled group is skipped without ending the walk; whether its node is active
            // isn't checked.
            if (g && g->Enabled() && !f(*g)) return;
        }
}
} // namespace

float OpacityGroup::CombinedAlpha(const Node* node) {
    float a = 1.f;
    ForEachGroup(node, [&](const OpacityGroup& g) {
        // Limited again because alpha is public and can be set past Configure. Nested groups of
        // 0.5 and 0.5 give 0.25.
        a *= Clamp01(g.alpha);
        return true;
    });
    return a;
}

bool OpacityGroup::AllowsInteraction(const Node* node) {
    bool ok = true;
    ForEachGroup(node, [&](const OpacityGroup& g) {
        // The first group that refuses ends the walk; with no groups the answer stays true.
        ok = g.interactable;
        return ok;
    });
    return ok;
}

bool OpacityGroup::AllowsRaycasts(const Node* node) {
    bool ok = true;
    ForEachGroup(node, [&](const OpacityGroup& g) {
        ok = g.blocksRaycasts;
        return ok;
    });
    return ok;
}

ENGINE_REGISTER_COMPONENT(OpacityGroup)

} // namespace engine
