#pragma once
// A paged list: the pages are the active children of its content, each the size of the viewport,
// side by side (horizontal) or top to bottom (vertical). A drag moves the pages with the finger;
// on release the list settles on the next or previous page when the drag went past
// `swipeFraction` of a page or was a quick flick, else back on the current one.
//
// onPageChanged(page) fires when the current page changes (by drag, NextScreen, PreviousScreen or
// GoToScreen), before the pages finish moving. Page dots: the toggles among the children of the
// "pagination" node; the current page's dot is switched on and the others off, and tapping a dot
// goes to its page. Optional "nextButton"/"prevButton" refs are wired to NextScreen and
// PreviousScreen. The viewport clips the pages (a RectMask is added when it has none).
//
// Scene props: "direction" ("horizontal" | "vertical"), "startPage", "swipeFraction",
// "transitionSpeed" (1/seconds of the settling ease); refs: "content" (default
// "Viewport/Content"), "viewport" (default "Viewport", else this node), "pagination",
// "nextButton", "prevButton".
#include "core/Component.h"
#include "input/PointerEvents.h"
#include "ui/Signal.h"

#include <vector>

namespace engine {

class ScrollSnap : public Component, public DragHandler {
    ENGINE_COMPONENT(ScrollSnap)
public:
    bool horizontal = true;
    float swipeFraction = 0.2f;
    float transitionSpeed = 10.f;
    Signal<int> onPageChanged;

    int CurrentPage() const { return page_; }
    int PageCount() const;
    void NextScreen();
    void PreviousScreen();
    /// Goes to `page` (clamped to the pages there are); `animate` false jumps there at once.
    void GoToScreen(int page, bool animate = true);
    /// Whether the pages are still moving toward the current page.
    bool IsMoving() const { return moving_ || dragging_; }

    Node* Content() const;
    Node* Viewport() const;

    void Configure(const JsonValue& props) override;
    void OnCreate() override;
    void LateUpdate() override;

    bool AcceptsDrag(Vec2 delta) const override;
    void OnBeginDrag(const PointerEventData& e) override;
    void OnDrag(const PointerEventData& e) override;
    void OnEndDrag(const PointerEventData& e) override;

private:
    std::vector<Node*> Pages() const;
    Vec2 PageSize() const;
    /// Lays the pages out and sizes the content (each frame: pages may be added later).
    void Arrange();
    /// Content position (along the axis, content-parent units) that shows `page`.
    float PositionOf(int page) const;
    float ContentPos() const;
    void SetContentPos(float v);
    void SyncDots();
    void SetPage(int page);

    NodeRef content_, viewport_, pagination_;
    int page_ = 0;
    int startPage_ = 0;
    bool moving_ = false;
    bool dragging_ = false;
    bool placed_ = false;
    float dragStartPos_ = 0;
    Vec2 dragStartPointer_;
    double dragStartTime_ = 0;
    std::vector<NodeId> wiredDots_;
    int syncedPage_ = -1;
    std::size_t syncedDotCount_ = 0;
};

} // namespace engine
