#include "ui/ContentSizeFitter.h"

#include "ui/LayoutGroup.h"
#include "ui/LayoutRebuilder.h"

namespace engine {

namespace {
ContentSizeFitter::FitMode ParseFit(const std::string& s, ContentSizeFitter::FitMode def) {
    if (s == "Unconstrained") return ContentSizeFitter::FitMode::Unconstrained;
    if (s == "MinSize") return ContentSizeFitter::FitMode::MinSize;
    if (s == "PreferredSize") return ContentSizeFitter::FitMode::PreferredSize;
    return def;
}
} // namespace

ContentSizeFitter::~ContentSizeFitter() {
    if (auto r = rebuilder_.lock()) r->Unregister(this);
}

void ContentSizeFitter::Configure(const JsonValue& props) {
    horizontalFit = ParseFit(JsonString(props, "horizontalFit"), horizontalFit);
    verticalFit = ParseFit(JsonString(props, "verticalFit"), verticalFit);
}

void ContentSizeFitter::OnEnable() {
    rebuilder_ = LayoutRebuilder::Shared();
    if (auto r = rebuilder_.lock()) r->Register(this);
}

void ContentSizeFitter::OnDisable() {
    if (auto r = rebuilder_.lock()) r->Unregister(this);
}

void ContentSizeFitter::Fit() {
    Node* node = GetNode();
    if (!node) return;
    for (int axis = 0; axis < 2; ++axis) {
        FitMode fit = axis == 0 ? horizontalFit : verticalFit;
        if (fit == FitMode::Unconstrained) continue;
        LayoutSizes s = LayoutGroup::ElementSizes(node, axis);
        float target = fit == FitMode::MinSize ? s.min : s.preferred;
        // RectSize = parent span of the anchors + sizeDelta; keep the anchors, change sizeDelta.
        Vec2 now = node->RectSize();
        float current = axis == 0 ? now.x : now.y;
        float& delta = axis == 0 ? node->Rect().sizeDelta.x : node->Rect().sizeDelta.y;
        delta += target - current;
    }
}

ENGINE_REGISTER_COMPONENT(ContentSizeFitter)

} // namespace engine
