#pragma once
// Base of the widgets a pointer operates (Button, Toggle, Dropdown, InputField): the interactable
// switch and the colour transition of the target graphic (normal, pressed, disabled), applied
// through Graphic::tint so the graphic's own colour stays what code set.
//
// Scene props: "interactable" (bool), "transition" ("tint" | "none"), "normalColor",
// "pressedColor", "disabledColor" (colours); refs: "targetGraphic" (default: the node's Graphic).
#include "core/Component.h"
#include "input/PointerEvents.h"

namespace engine {

class Graphic;

class Selectable : public Component, public PointerPressHandler {
public:
    /// Whether the widget reacts to the pointer. Read each frame; SetInteractable applies at once.
    bool interactable = true;
    bool tintTransition = true;
    Color normalColor = Color::White();
    Color pressedColor = {0.78f, 0.78f, 0.78f, 1.f};
    Color disabledColor = {0.78f, 0.78f, 0.78f, 0.5f};

    void SetInteractable(bool value);
    /// Interactable, enabled, active, and no enclosing OpacityGroup forbids interaction.
    bool IsInteractable() const;
    bool IsPressed() const { return pressed_; }

    /// The graphic that shows the transition: the "targetGraphic" ref, else the node's own.
    Graphic* TargetGraphic() const;
    void SetTargetGraphic(Graphic* graphic);

    bool AcceptsPointer() const override { return IsInteractable(); }
    void OnPointerDown(const PointerEventData& e) override;
    void OnPointerUp(const PointerEventData& e) override;

    void Configure(const JsonValue& props) override;
    void OnEnable() override;
    void OnDisable() override;
    void LateUpdate() override;

protected:
    void RefreshTint();

private:
    bool pressed_ = false;
    NodeRef targetNode_;
    bool hasTargetOverride_ = false;
};

} // namespace engine
