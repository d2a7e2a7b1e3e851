/*
 * Checks paging in a ScrollSnap built from JSON, by swipes, dot taps and direct calls. Two things
 * are watched: CurrentPage, which changes as soon as a page is chosen, and the pages' world
 * positions, which arrive later when the move is animated. Tests therefore step a second before
 * checking where an animated page came to rest. Page changes are recorded in order, so an extra or
 * missing event shows up.
 */
#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/ScrollSnap.h"
#include "ui/Toggle.h"
#include "engine/ui/UiFixture.h"

#include <vector>

using namespace engine;
using namespace engine::testing_ui;

namespace {

class ScrollSnapTest : public UiFixture {
protected:
    ScrollSnap* snap = nullptr;
    std::vector<int> pages;

    /// A 600 x 400 paged list of `count` pages, with a dot per page when `dots`.
    void Make(const std::string& direction, int count, bool dots) {
        std::string pageList, dotList;
        for (int i = 0; i < count; ++i) {
            pageList += std::string(i ? "," : "") + R"({"name":"Page)" + std::to_string(i) +
                        R"(","components":[{"type":"Image"}]})";
            dotList += std::string(i ? "," : "") + R"({"name":"Dot)" + std::to_string(i) +
                       R"(","components":[{"type":"Image"},{"type":"Toggle"}]})";
        }
        // Only this reference depends on `dots`. The Dot nodes are built either way, but without
        // it the list is not told about them.
        std::string refs = dots ? R"(,"refs":{"pagination":"Canvas/Snap/Dots"})" : "";
        Add(CanvasWith("[" +
                       Box("Snap", 540, 960, 600, 400,
                           R"([{"type":"Image"},{"type":"ScrollSnap","direction":")" + direction + "\"" + refs + "}]",
                           R"([{"name":"Viewport","rect":{"anchorMin":[0,0],"anchorMax":[1,1],"size":[0,0]},
                                      "children":[{"name":"Content","children":[)" +
                               pageList + R"(]}]},
                                     {"name":"Dots","children":[)" +
                               dotList + "]}]") +
                       "]"));
        snap = h.Find("Canvas/Snap")->GetComponent<ScrollSnap>();
        // The listener is attached before the first frame, so an event raised while the list sets
        // itself up would be recorded too.
        snap->onPageChanged.AddListener([this](int p) { pages.push_back(p); });
        h.StepFrame();
    }
    bool DotOn(int i) { return h.Find("Canvas/Snap/Dots/Dot" + std::to_string(i))->GetComponent<Toggle>()->IsOn(); }
    /// World x (or y) of page `i`'s centre.
    Vec2 PageCentre(int i) {
        // The viewport is centred on (540, 960), so a page is in view when its centre is there
        // along the paging axis.
        return h.Find("Canvas/Snap/Viewport/Content/Page" + std::to_string(i))->WorldRect().Center();
    }
};

TEST_F(ScrollSnapTest, HorizontalPagesFollowSwipesAndDots) {
    Make("horizontal", 3, true);
    EXPECT_EQ(snap->PageCount(), 3);
    EXPECT_EQ(snap->CurrentPage(), 0);
    EXPECT_TRUE(DotOn(0));
    EXPECT_NEAR(PageCentre(0).x, 540, 0.5);

    input->Swipe({700, 960}, {600, 960}, 6); // a third of a page to the left
    EXPECT_EQ(snap->CurrentPage(), 1);
    h.StepSeconds(1);
    EXPECT_NEAR(PageCentre(1).x, 540, 0.5) << "page 1 settles in the viewport";
    EXPECT_TRUE(DotOn(1));
    EXPECT_FALSE(DotOn(0));

    // Half-second frames make the 30-unit drag slow as well as short, so neither its length nor
    // its speed turns the page. The normal frame time is put back at once, since the later swipe
    // depends on it.
    h.Clock().SetFrameSeconds(0.5f);
    input->Swipe({600, 960}, {570, 960}, 1); // short and slow: back where it was
    h.Clock().SetFrameSeconds(1.f / 60);
    EXPECT_EQ(snap->CurrentPage(), 1);

    input->Swipe({400, 960}, {560, 960}, 6); // to the right: previous page
    EXPECT_EQ(snap->CurrentPage(), 0);

    input->Tap(InputDriver::CenterOf(h.Find("Canvas/Snap/Dots/Dot2")));
    EXPECT_EQ(snap->CurrentPage(), 2) << "tapping a dot goes to its page";
    // The short drag left no entry, because the page stayed the same.
    EXPECT_EQ(pages, (std::vector<int>{1, 0, 2}));
}

TEST_F(ScrollSnapTest, VerticalPagingStopsAtTheEnds) {
    Make("vertical", 2, false);
    // Already on the first page, so this changes nothing, just as the second NextScreen below does
    // on the last page. Three calls therefore give a single event.
    snap->PreviousScreen();
    EXPECT_EQ(snap->CurrentPage(), 0);
    snap->NextScreen();
    snap->NextScreen();
    EXPECT_EQ(snap->CurrentPage(), 1);
    EXPECT_EQ(pages, (std::vector<int>{1})) << "no event without a change";
    h.StepSeconds(1);
    EXPECT_NEAR(PageCentre(1).y, 960, 0.5) << "the lower page moved up into view";

    input->Swipe({540, 900}, {540, 1100}, 6); // up again: past the last page, nothing
    EXPECT_EQ(snap->CurrentPage(), 1);
    // Passing false skips the animation, so the position is right without stepping a frame.
    snap->GoToScreen(0, false);
    EXPECT_NEAR(PageCentre(0).y, 960, 0.5) << "a jump puts the page in place at once";
}

TEST_F(ScrollSnapTest, PagesAddedLaterAreLaidOutAndCounted) {
    Make("horizontal", 1, false);
    Node* content = h.Find("Canvas/Snap/Viewport/Content");
    // The new page gets no size or position here; the frame that follows lets the list place and
    // count it.
    content->CreateChild("Late")->AddComponent<Image>();
    h.StepFrame();
    EXPECT_EQ(snap->PageCount(), 2);
    snap->GoToScreen(1, false);
    EXPECT_NEAR(content->Find("Late")->WorldRect().Center().x, 540, 0.5);
}

} // namespace
