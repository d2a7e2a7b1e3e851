#include "ui/Selectable.h"

#include "core/JsonColor.h"
#include "ui/Graphic.h"
#include "ui/OpacityGroup.h"

namespace engine {

void Selectable::SetInteractable(bool value) {
    interactable = value;
    if (!value) pressed_ = false;
    RefreshTint();
}

bool Selectable::IsInteractable() const {
    return interactable && IsActiveAndEnabled() && OpacityGroup::AllowsInteraction(GetNode());
}

Graphic* Selectable::TargetGraphic() const {
    Node* n = hasTargetOverride_ ? targetNode_.Get() : GetNode();
    return n ? n->GetComponent<Graphic>() : nullptr;
}

void Selectable::SetTargetGraphic(Graphic* graphic) {
    if (Graphic* old = TargetGraphic()) old->tint = Color::White();
    hasTargetOverride_ = graphic != nullptr;
    targetNode_ = graphic ? graphic->GetNode() : nullptr;
    RefreshTint();
}

void Selectable::OnPointerDown(const PointerEventData&) {
    pressed_ = IsInteractable();
    RefreshTint();
}

void Selectable::OnPointerUp(const PointerEventData&) {
    pressed_ = false;
    RefreshTint();
}

void Selectable::Configure(const JsonValue& props) {
    interactable = JsonBool(props, "interactable", interactable);
    if (props.contains("transition")) tintTransition = JsonString(props, "transition", "tint") != "none";
    normalColor = JsonColor(props, "normalColor", normalColor);
    pressedColor = JsonColor(props, "pressedColor", pressedColor);
    disabledColor = JsonColor(props, "disabledColor", disabledColor);
}

void Selectable::OnEnable() {
    if (!hasTargetOverride_)
        if (Node* ref = RefOrNull("targetGraphic")) {
            hasTargetOverride_ = true;
            targetNode_ = ref;
        }
    RefreshTint();
}

void Selectable::OnDisable() {
    pressed_ = false;
    if (Graphic* g = TargetGraphic()) g->tint = Color::White();
}

void Selectable::LateUpdate() { RefreshTint(); }

void Selectable::RefreshTint() {
    Graphic* g = TargetGraphic();
    if (!g) return;
    if (!tintTransition) {
        g->tint = Color::White();
        return;
    }
    g->tint = !IsInteractable() ? disabledColor : pressed_ ? pressedColor : normalColor;
}

} // namespace engine
