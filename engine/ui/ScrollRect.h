#pragma once
// A scroll list: moves its content inside its viewport by drag, wheel and code.
//
// Normalized position: 0..1 on each axis, x = 0 with the content's left edge at the viewport's
// left edge, y = 1 with the content's top at the viewport's top (so 1 is "scrolled to the top").
// Content smaller than the viewport rests against the side of its pivot.
// Movement beyond the ends: Elastic (rubber band, springs back in `elasticity` seconds), Clamped
// (stops at the ends) or Unrestricted. With inertia, a released drag coasts and slows by
// `decelerationRate` per second. onValueChanged fires (in LateUpdate) when the position moved.
// The viewport clips its content (a RectMask is added to it when it has none).
//
// Scene props: "horizontal", "vertical" (bools), "movementType" ("Unrestricted" | "Elastic" |
// "Clamped"), "elasticity", "inertia", "decelerationRate", "scrollSensitivity" (canvas units per
// wheel step); refs: "content" (default "Viewport/Content"), "viewport" (default "Viewport", else
// this node).
#include "core/Component.h"
#include "input/PointerEvents.h"
#include "ui/Signal.h"

namespace engine {

class ScrollRect : public Component, public DragHandler, public ScrollHandler {
    ENGINE_COMPONENT(ScrollRect)
public:
    enum class MovementType { Unrestricted, Elastic, Clamped };

    bool horizontal = false;
    bool vertical = true;
    MovementType movementType = MovementType::Elastic;
    float elasticity = 0.1f;
    bool inertia = true;
    float decelerationRate = 0.135f;
    float scrollSensitivity = 80.f;
    Signal<Vec2> onValueChanged;

    Node* Content() const;
    Node* Viewport() const;
    void SetContent(Node* content) { content_ = content; }

    Vec2 NormalizedPosition() const;
    /// Moves the content (its layout is brought up to date first, so rows added this frame count).
    void SetNormalizedPosition(Vec2 position);
    float HorizontalNormalizedPosition() const { return NormalizedPosition().x; }
    float VerticalNormalizedPosition() const { return NormalizedPosition().y; }
    void SetHorizontalNormalizedPosition(float x);
    void SetVerticalNormalizedPosition(float y);
    /// Content velocity in content-parent units per second.
    Vec2 Velocity() const { return velocity_; }
    void StopMovement() { velocity_ = {}; }
    bool IsDragging() const { return dragging_; }

    void Configure(const JsonValue& props) override;
    void OnCreate() override;
    void LateUpdate() override;
    void OnDisable() override;

    void OnPotentialDrag(const PointerEventData& e) override;
    bool AcceptsDrag(Vec2 delta) const override;
    void OnBeginDrag(const PointerEventData& e) override;
    void OnDrag(const PointerEventData& e) override;
    void OnEndDrag(const PointerEventData& e) override;
    void OnScroll(const PointerEventData& e) override;

private:
    /// How far (world units) the content must move to sit within bounds after moving by `delta`.
    Vec2 OutOfBounds(Vec2 delta) const;
    /// World units per content-parent unit.
    Vec2 ParentScale() const;
    void SetContentPosition(Vec2 anchored);
    void NotifyIfMoved();

    NodeRef content_, viewport_;
    bool dragging_ = false;
    Vec2 pointerStart_, contentStart_;
    Vec2 velocity_;
    Vec2 prevContentPos_;
    Vec2 lastNotified_{-1e9f, -1e9f};
};

} // namespace engine
