#include "ui/ScrollSnap.h"

#include "core/Clock.h"
#include "ui/Button.h"
#include "ui/Toggle.h"
#include "ui/ViewportMask.h"

#include <algorithm>
#include <cmath>

namespace engine {

Node* ScrollSnap::Content() const {
    if (Node* n = content_.Get()) return n;
    if (Node* r = RefOrNull("content")) return r;
    return GetNode() ? GetNode()->FindOrNull("Viewport/Content") : nullptr;
}

Node* ScrollSnap::Viewport() const {
    if (Node* n = viewport_.Get()) return n;
    if (Node* r = RefOrNull("viewport")) return r;
    if (!GetNode()) return nullptr;
    if (Node* v = GetNode()->FindOrNull("Viewport")) return v;
    return GetNode();
}

void ScrollSnap::Configure(const JsonValue& props) {
    horizontal = JsonString(props, "direction", horizontal ? "horizontal" : "vertical") != "vertical";
    startPage_ = std::max(0, JsonInt(props, "startPage", startPage_));
    swipeFraction = JsonFloat(props, "swipeFraction", swipeFraction);
    transitionSpeed = JsonFloat(props, "transitionSpeed", transitionSpeed);
}

void ScrollSnap::OnCreate() {
    content_ = Content();
    viewport_ = Viewport();
    pagination_ = RefOrNull("pagination");
    if (Node* v = viewport_.Get()) EnsureViewportMask(v);
    // Listeners reach this list through its node, so they do nothing once it is gone.
    NodeRef self = GetNode();
    if (Node* n = RefOrNull("nextButton"))
        if (auto* b = n->GetComponent<Button>())
            b->onClick.AddListener([self] {
                if (auto* snap = self ? self->GetComponent<ScrollSnap>() : nullptr) snap->NextScreen();
            });
    if (Node* n = RefOrNull("prevButton"))
        if (auto* b = n->GetComponent<Button>())
            b->onClick.AddListener([self] {
                if (auto* snap = self ? self->GetComponent<ScrollSnap>() : nullptr) snap->PreviousScreen();
            });
    page_ = startPage_;
}

std::vector<Node*> ScrollSnap::Pages() const {
    std::vector<Node*> out;
    if (Node* c = Content())
        for (auto& ch : c->Children())
            if (ch->ActiveSelf() && !ch->IsDestroying()) out.push_back(ch.get());
    return out;
}

int ScrollSnap::PageCount() const { return int(Pages().size()); }

Vec2 ScrollSnap::PageSize() const {
    Node* v = Viewport();
    Node* c = Content();
    if (!v || !c) return {};
    // The viewport's size in the content parent's units.
    Rect r = v->WorldRect();
    Vec3 s = c->Parent() ? c->Parent()->WorldScale() : Vec3{1, 1, 1};
    return {r.w / (s.x != 0 ? s.x : 1), r.h / (s.y != 0 ? s.y : 1)};
}

void ScrollSnap::Arrange() {
    Node* c = Content();
    if (!c) return;
    auto pages = Pages();
    Vec2 size = PageSize();
    RectTransform& cr = c->Rect();
    // Content hangs from the viewport's upper-left corner and spans every page.
    cr.anchorMin = cr.anchorMax = {0, 1};
    cr.pivot = {0, 1};
    float n = float(std::max<std::size_t>(pages.size(), 1));
    cr.sizeDelta = horizontal ? Vec2{size.x * n, size.y} : Vec2{size.x, size.y * n};
    for (std::size_t i = 0; i < pages.size(); ++i) {
        RectTransform& r = pages[i]->Rect();
        r.anchorMin = r.anchorMax = {0, 1};
        r.sizeDelta = size;
        float x = horizontal ? size.x * float(i) : 0;
        float y = horizontal ? 0 : -size.y * float(i);
        r.anchoredPosition = {x + size.x * r.pivot.x, y - size.y * (1 - r.pivot.y)};
    }
}

float ScrollSnap::PositionOf(int page) const {
    Vec2 size = PageSize();
    return horizontal ? -size.x * float(page) : size.y * float(page);
}

float ScrollSnap::ContentPos() const {
    Node* c = Content();
    if (!c) return 0;
    return horizontal ? c->Rect().anchoredPosition.x : c->Rect().anchoredPosition.y;
}

void ScrollSnap::SetContentPos(float v) {
    Node* c = Content();
    if (!c) return;
    if (horizontal) c->Rect().anchoredPosition = {v, 0};
    else c->Rect().anchoredPosition = {0, v};
}

void ScrollSnap::SetPage(int page) {
    int count = PageCount();
    page = count > 0 ? std::clamp(page, 0, count - 1) : 0;
    if (page == page_) return;
    page_ = page;
    SyncDots();
    onPageChanged.Invoke(page_);
}

void ScrollSnap::GoToScreen(int page, bool animate) {
    SetPage(page);
    moving_ = animate;
    if (!animate) {
        Arrange();
        SetContentPos(PositionOf(page_));
    }
}

void ScrollSnap::NextScreen() { GoToScreen(page_ + 1); }
void ScrollSnap::PreviousScreen() { GoToScreen(page_ - 1); }

void ScrollSnap::SyncDots() {
    Node* dots = pagination_.Get();
    if (!dots) return;
    std::vector<Toggle*> toggles;
    for (auto& ch : dots->Children())
        if (auto* t = ch->GetComponent<Toggle>(); t && !ch->IsDestroying()) toggles.push_back(t);
    syncedPage_ = page_;
    syncedDotCount_ = toggles.size();
    for (std::size_t i = 0; i < toggles.size(); ++i) {
        NodeId id = toggles[i]->GetNode()->Id();
        if (std::find(wiredDots_.begin(), wiredDots_.end(), id) == wiredDots_.end()) {
            wiredDots_.push_back(id);
            NodeRef dot = toggles[i]->GetNode();
            NodeRef self = GetNode();
            toggles[i]->onValueChanged.AddListener([self, dot](bool on) {
                auto* snap = self ? self->GetComponent<ScrollSnap>() : nullptr;
                if (!on || !dot || !snap) return;
                // The dot's position among its siblings' toggles is its page.
                int index = 0;
                for (auto& ch : dot->Parent()->Children()) {
                    if (ch.get() == dot.Get()) break;
                    if (ch->GetComponent<Toggle>() && !ch->IsDestroying()) ++index;
                }
                if (index != snap->page_) snap->GoToScreen(index);
            });
        }
    }
    // Off first, so a listener of the new dot sees the others already off.
    for (std::size_t i = 0; i < toggles.size(); ++i)
        if (int(i) != page_) toggles[i]->SetIsOn(false);
    if (page_ < int(toggles.size())) toggles[std::size_t(page_)]->SetIsOn(true);
}

void ScrollSnap::LateUpdate() {
    Node* c = Content();
    if (!c) return;
    Arrange();
    int count = PageCount();
    if (count > 0 && page_ > count - 1) SetPage(count - 1);
    if (!placed_) {
        SetContentPos(PositionOf(page_));
        placed_ = true;
    }
    if (Node* dots = pagination_.Get()) {
        std::size_t n = 0;
        for (auto& ch : dots->Children())
            if (ch->GetComponent<Toggle>() && !ch->IsDestroying()) ++n;
        if (n != syncedDotCount_ || syncedPage_ != page_) SyncDots();
    }
    if (dragging_) return;
    float target = PositionOf(page_);
    float pos = ContentPos();
    if (std::fabs(target - pos) < 0.5f) {
        SetContentPos(target);
        moving_ = false;
        return;
    }
    moving_ = true;
    float k = std::min(1.f, Time::deltaTime() * transitionSpeed);
    SetContentPos(pos + (target - pos) * k);
}

bool ScrollSnap::AcceptsDrag(Vec2 delta) const {
    return horizontal ? std::fabs(delta.x) >= std::fabs(delta.y) : std::fabs(delta.y) >= std::fabs(delta.x);
}

void ScrollSnap::OnBeginDrag(const PointerEventData& e) {
    dragging_ = true;
    moving_ = false;
    dragStartPos_ = ContentPos();
    dragStartPointer_ = e.position;
    dragStartTime_ = e.time;
}

void ScrollSnap::OnDrag(const PointerEventData& e) {
    if (!dragging_) return;
    Node* c = Content();
    if (!c) return;
    Vec3 s = c->Parent() ? c->Parent()->WorldScale() : Vec3{1, 1, 1};
    float delta = horizontal ? (e.position.x - dragStartPointer_.x) / (s.x != 0 ? s.x : 1)
                             : (e.position.y - dragStartPointer_.y) / (s.y != 0 ? s.y : 1);
    float pos = dragStartPos_ + delta;
    // Resist dragging past the first and last pages.
    float first = PositionOf(0), last = PositionOf(std::max(0, PageCount() - 1));
    float lo = std::min(first, last), hi = std::max(first, last);
    if (pos < lo) pos = lo - (lo - pos) * 0.3f;
    if (pos > hi) pos = hi + (pos - hi) * 0.3f;
    SetContentPos(pos);
}

void ScrollSnap::OnEndDrag(const PointerEventData& e) {
    if (!dragging_) return;
    dragging_ = false;
    Vec2 size = PageSize();
    float pageLen = horizontal ? size.x : size.y;
    float moved = ContentPos() - dragStartPos_;
    double seconds = std::max(1e-3, e.time - dragStartTime_);
    float speed = float(std::fabs(moved) / seconds);
    bool flick = speed > pageLen * 1.5f && std::fabs(moved) > pageLen * 0.05f;
    int next = page_;
    if (pageLen > 0 && (std::fabs(moved) > pageLen * swipeFraction || flick)) {
        // Content moving left (horizontal) or up (vertical) reveals the next page.
        bool forward = horizontal ? moved < 0 : moved > 0;
        next = page_ + (forward ? 1 : -1);
    }
    GoToScreen(next);
}

ENGINE_REGISTER_COMPONENT(ScrollSnap)

} // namespace engine
