#include "ui/ScrollRect.h"

#include "core/Clock.h"
#include "ui/LayoutRebuilder.h"
#include "ui/ViewportMask.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
float RubberDelta(float overStretching, float viewSize) {
    if (viewSize <= 0) return 0;
    return (1 - 1 / (std::fabs(overStretching) * 0.55f / viewSize + 1)) * viewSize * (overStretching < 0 ? -1.f : 1.f);
}

// Critically damped approach of `current` to `target` within about `smoothTime` seconds.
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float dt) {
    smoothTime = std::max(0.0001f, smoothTime);
    float omega = 2 / smoothTime;
    float x = omega * dt;
    float exp = 1 / (1 + x + 0.48f * x * x + 0.235f * x * x * x);
    float change = current - target;
    float temp = (velocity + omega * change) * dt;
    velocity = (velocity - omega * temp) * exp;
    float out = target + (change + temp) * exp;
    if ((target - current > 0) == (out > target)) {
        out = target;
        velocity = 0;
    }
    return out;
}

float& Axis(Vec2& v, int a) { return a == 0 ? v.x : v.y; }
} // namespace

Node* ScrollRect::Content() const {
    if (Node* n = content_.Get()) return n;
    if (Node* r = RefOrNull("content")) return r;
    return GetNode() ? GetNode()->FindOrNull("Viewport/Content") : nullptr;
}

Node* ScrollRect::Viewport() const {
    if (Node* n = viewport_.Get()) return n;
    if (Node* r = RefOrNull("viewport")) return r;
    if (!GetNode()) return nullptr;
    if (Node* v = GetNode()->FindOrNull("Viewport")) return v;
    return GetNode();
}

void ScrollRect::Configure(const JsonValue& props) {
    horizontal = JsonBool(props, "horizontal", horizontal);
    vertical = JsonBool(props, "vertical", vertical);
    std::string mt = JsonString(props, "movementType");
    if (mt == "Unrestricted") movementType = MovementType::Unrestricted;
    else if (mt == "Elastic") movementType = MovementType::Elastic;
    else if (mt == "Clamped") movementType = MovementType::Clamped;
    elasticity = JsonFloat(props, "elasticity", elasticity);
    inertia = JsonBool(props, "inertia", inertia);
    decelerationRate = JsonFloat(props, "decelerationRate", decelerationRate);
    scrollSensitivity = JsonFloat(props, "scrollSensitivity", scrollSensitivity);
}

void ScrollRect::OnCreate() {
    content_ = Content();
    viewport_ = Viewport();
    if (Node* v = viewport_.Get()) EnsureViewportMask(v);
    if (Node* c = content_.Get()) prevContentPos_ = c->Rect().anchoredPosition;
}

Vec2 ScrollRect::ParentScale() const {
    Node* c = Content();
    if (!c || !c->Parent()) return {1, 1};
    Vec3 s = c->Parent()->WorldScale();
    return {s.x != 0 ? s.x : 1, s.y != 0 ? s.y : 1};
}

Vec2 ScrollRect::OutOfBounds(Vec2 delta) const {
    Node* c = Content();
    Node* v = Viewport();
    if (!c || !v) return {};
    Rect view = v->WorldRect();
    Rect content = c->WorldRect();
    Vec2 pivot = c->Rect().pivot;
    Vec2 offset;
    for (int a = 0; a < 2; ++a) {
        if (!(a == 0 ? horizontal : vertical)) continue;
        float vMin = a == 0 ? view.x : view.y, vSize = a == 0 ? view.w : view.h;
        float cMin = (a == 0 ? content.x : content.y) + Axis(delta, a), cSize = a == 0 ? content.w : content.h;
        // Content smaller than the view rests on its pivot's side: grow its bounds around the pivot.
        if (cSize < vSize) {
            float excess = vSize - cSize;
            cMin -= excess * Axis(pivot, a);
            cSize = vSize;
        }
        float cMax = cMin + cSize, vMax = vMin + vSize;
        if (cMin > vMin) Axis(offset, a) = vMin - cMin;
        else if (cMax < vMax) Axis(offset, a) = vMax - cMax;
    }
    return offset;
}

Vec2 ScrollRect::NormalizedPosition() const {
    Node* c = Content();
    Node* v = Viewport();
    if (!c || !v) return {};
    Rect view = v->WorldRect();
    Rect content = c->WorldRect();
    Vec2 out;
    for (int a = 0; a < 2; ++a) {
        float range = (a == 0 ? content.w - view.w : content.h - view.h);
        float pos = a == 0 ? view.x - content.x : view.y - content.y;
        if (range <= 0.0001f) Axis(out, a) = pos > 0.0001f ? 1.f : 0.f;
        else Axis(out, a) = pos / range;
    }
    return out;
}

void ScrollRect::SetNormalizedPosition(Vec2 position) {
    Node* c = Content();
    Node* v = Viewport();
    if (!c || !v) return;
    // Rows added this frame count: size the content before measuring it.
    LayoutRebuilder::ForceRebuild(c);
    Rect view = v->WorldRect();
    Rect content = c->WorldRect();
    Vec2 scale = ParentScale();
    Vec2 pos = c->Rect().anchoredPosition;
    for (int a = 0; a < 2; ++a) {
        float range = (a == 0 ? content.w - view.w : content.h - view.h);
        if (range < 0) range = 0;
        float wantMin = (a == 0 ? view.x : view.y) - Axis(position, a) * range;
        float deltaWorld = wantMin - (a == 0 ? content.x : content.y);
        Axis(pos, a) += deltaWorld / Axis(scale, a);
    }
    SetContentPosition(pos);
    velocity_ = {};
    NotifyIfMoved();
}

void ScrollRect::SetHorizontalNormalizedPosition(float x) { SetNormalizedPosition({x, NormalizedPosition().y}); }
void ScrollRect::SetVerticalNormalizedPosition(float y) { SetNormalizedPosition({NormalizedPosition().x, y}); }

void ScrollRect::SetContentPosition(Vec2 anchored) {
    Node* c = Content();
    if (!c) return;
    Vec2& p = c->Rect().anchoredPosition;
    if (horizontal) p.x = anchored.x;
    if (vertical) p.y = anchored.y;
}

void ScrollRect::NotifyIfMoved() {
    Vec2 n = NormalizedPosition();
    if (std::fabs(n.x - lastNotified_.x) < 1e-5f && std::fabs(n.y - lastNotified_.y) < 1e-5f) return;
    bool first = lastNotified_.x < -1e8f;
    lastNotified_ = n;
    if (!first) onValueChanged.Invoke(n);
}

void ScrollRect::OnPotentialDrag(const PointerEventData&) { velocity_ = {}; }

bool ScrollRect::AcceptsDrag(Vec2 delta) const {
    if (horizontal && vertical) return true;
    if (horizontal) return std::fabs(delta.x) >= std::fabs(delta.y);
    if (vertical) return std::fabs(delta.y) >= std::fabs(delta.x);
    return false;
}

void ScrollRect::OnBeginDrag(const PointerEventData& e) {
    Node* c = Content();
    if (!c) return;
    dragging_ = true;
    pointerStart_ = e.position;
    contentStart_ = c->Rect().anchoredPosition;
    velocity_ = {};
}

void ScrollRect::OnDrag(const PointerEventData& e) {
    Node* c = Content();
    Node* v = Viewport();
    if (!dragging_ || !c || !v) return;
    Vec2 scale = ParentScale();
    Vec2 delta = e.position - pointerStart_;
    Vec2 pos = contentStart_ + Vec2{delta.x / scale.x, delta.y / scale.y};
    // Offset of the dragged position from the bounds, in world units.
    Vec2 movedWorld = {(pos.x - c->Rect().anchoredPosition.x) * scale.x,
                       (pos.y - c->Rect().anchoredPosition.y) * scale.y};
    Vec2 off = OutOfBounds(movedWorld);
    Rect view = v->WorldRect();
    for (int a = 0; a < 2; ++a) {
        float o = Axis(off, a);
        if (o == 0) continue;
        float s = Axis(scale, a);
        if (movementType == MovementType::Clamped) {
            Axis(pos, a) += o / s;
        } else if (movementType == MovementType::Elastic) {
            float viewSize = a == 0 ? view.w : view.h;
            Axis(pos, a) += (o - RubberDelta(o, viewSize)) / s;
        }
    }
    SetContentPosition(pos);
}

void ScrollRect::OnEndDrag(const PointerEventData&) { dragging_ = false; }

void ScrollRect::OnScroll(const PointerEventData& e) {
    Node* c = Content();
    if (!c) return;
    Vec2 d = e.scrollDelta;
    // A plain wheel scrolls a horizontal-only list sideways.
    if (horizontal && !vertical && d.x == 0) d.x = -d.y;
    Vec2 pos = c->Rect().anchoredPosition;
    Vec2 scale = ParentScale();
    // Turning the wheel away from the user shows what lies above (or to the left).
    if (vertical) pos.y -= d.y * scrollSensitivity;
    if (horizontal) pos.x -= d.x * scrollSensitivity;
    Vec2 movedWorld = {(pos.x - c->Rect().anchoredPosition.x) * scale.x,
                       (pos.y - c->Rect().anchoredPosition.y) * scale.y};
    if (movementType != MovementType::Unrestricted) {
        Vec2 off = OutOfBounds(movedWorld);
        pos = pos + Vec2{off.x / scale.x, off.y / scale.y};
    }
    velocity_ = {};
    SetContentPosition(pos);
    NotifyIfMoved();
}

void ScrollRect::LateUpdate() {
    Node* c = Content();
    if (!c) return;
    float dt = Time::deltaTime();
    Vec2 scale = ParentScale();
    Vec2 pos = c->Rect().anchoredPosition;
    if (!dragging_ && dt > 0) {
        Vec2 off = OutOfBounds({});
        for (int a = 0; a < 2; ++a) {
            if (!(a == 0 ? horizontal : vertical)) continue;
            float o = Axis(off, a) / Axis(scale, a);
            if (movementType == MovementType::Elastic && o != 0) {
                float target = Axis(pos, a) + o;
                float& v = Axis(velocity_, a);
                Axis(pos, a) = SmoothDamp(Axis(pos, a), target, v, elasticity, dt);
                if (std::fabs(Axis(pos, a) - target) < 0.5f) {
                    Axis(pos, a) = target;
                    v = 0;
                }
            } else if (inertia) {
                float& v = Axis(velocity_, a);
                v *= std::pow(decelerationRate, dt);
                if (std::fabs(v) < 1) v = 0;
                Axis(pos, a) += v * dt;
            } else {
                Axis(velocity_, a) = 0;
            }
        }
        if (movementType == MovementType::Clamped) {
            Vec2 movedWorld = {(pos.x - c->Rect().anchoredPosition.x) * scale.x,
                               (pos.y - c->Rect().anchoredPosition.y) * scale.y};
            Vec2 o = OutOfBounds(movedWorld);
            if (o.x != 0) velocity_.x = 0;
            if (o.y != 0) velocity_.y = 0;
            pos = pos + Vec2{o.x / scale.x, o.y / scale.y};
        }
        SetContentPosition(pos);
    }
    if (dragging_ && inertia && dt > 0) {
        Vec2 now = c->Rect().anchoredPosition;
        Vec2 v = (now - prevContentPos_) / dt;
        float k = std::min(1.f, dt * 10);
        velocity_ = velocity_ + (v - velocity_) * k;
    }
    prevContentPos_ = c->Rect().anchoredPosition;
    NotifyIfMoved();
}

void ScrollRect::OnDisable() {
    dragging_ = false;
    velocity_ = {};
}

ENGINE_REGISTER_COMPONENT(ScrollRect)

} // namespace engine
