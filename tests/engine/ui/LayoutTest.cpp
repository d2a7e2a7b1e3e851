/*
 * Checks where layout groups put their children, by building a panel of equal boxes from JSON and
 * comparing world rectangles with values worked out by hand. World y grows upwards, so children
 * placed from the top have falling y values. Layout takes effect either during a stepped frame or
 * at once through LayoutRebuilder, and positions are read only after one of these.
 */
#include "ui/LayoutRebuilder.h"
#include "engine/ui/UiFixture.h"

using namespace engine;
using namespace engine::testing_ui;

namespace {

class LayoutTest : public UiFixture {
protected:
    /// A 600 x 800 panel whose lower-left corner is at (100, 100), with `count` 100 x 50 children.
    Node* Panel(const std::string& components, int count) {
        std::string kids;
        for (int i = 0; i < count; ++i)
            kids += std::string(i ? "," : "") + R"({"name":"C)" + std::to_string(i) + R"(","rect":{"size":[100,50]}})";
        return Add(CanvasWith("[" + Box("Panel", 400, 500, 600, 800, components, "[" + kids + "]") + "]"))
            ->Find("Panel");
    }
    // Children are found by name, so one added later must carry on the numbering, as "C4" does in
    // the last test, to be found by its index.
    static Rect R(Node* panel, int i) { return panel->Find("C" + std::to_string(i))->WorldRect(); }
};

TEST_F(LayoutTest, VerticalGroupStacksChildrenWithPaddingSpacingAndAlignment) {
    Node* p = Panel(
        R"([{"type":"VerticalLayoutGroup","padding":[10,20,30,40],"spacing":5,"childAlignment":"UpperCenter"}])", 3);
    // Centring leaves (570 - 100) / 2 = 235 on each side, so x is 110 + 235 = 345. The first
    // child's y is 900 - 30 - 50 = 820 and the next visible one's 820 - 5 - 50 = 765; had C1 kept
    // its place, C2 would be at 710.
    p->Find("C1")->SetActive(false);
    h.StepFrame();
    // Panel spans x 100..700, y 100..900; inner x 110..680.
    EXPECT_EQ(R(p, 0), (Rect{345, 820, 100, 50})) << "top padding 30, centred in the inner width";
    EXPECT_EQ(R(p, 2), (Rect{345, 765, 100, 50})) << "the inactive child takes no room";
}

TEST_F(LayoutTest, HorizontalGroupCanControlAndExpandChildWidths) {
    Node* p =
        Panel(R"([{"type":"HorizontalLayoutGroup","spacing":10,"childControlWidth":true,"childForceExpandWidth":true,
                         "childControlHeight":true,"childForceExpandHeight":true}])",
              3);
    h.StepFrame();
    // (600 - 2 * 10) / 3 = 193.33 each, full height.
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(R(p, i).w, 193.333, 0.01);
        // The step from one child to the next is its width plus the spacing, 193.333 + 10.
        EXPECT_NEAR(R(p, i).x, 100 + i * 203.333, 0.01);
        EXPECT_EQ(R(p, i).h, 800);
    }
}

TEST_F(LayoutTest, GridFillsRowsByColumnCount) {
    struct Case {
        int columns;
        int child;
        Vec2 lowerLeft;
    };
    // Cells 100 x 100, spacing 10, from the upper-left corner (100, 900).
    const Case cases[] = {
        {2, 3, {210, 690}}, {2, 4, {100, 580}}, {3, 3, {100, 690}}, {3, 5, {320, 690}}, {4, 6, {320, 690}}};
    // Column is child % columns and row is child / columns. Child 4 of 2 columns is in column 0,
    // row 2, so x is 100 and y is 900 - 2 * 110 - 100 = 580.
    for (const Case& c : cases) {
        SCOPED_TRACE("columns " + std::to_string(c.columns) + ", child " + std::to_string(c.child));
        ASSERT_TRUE(h.LoadScene("Empty"));
        Node* p = Panel(
            R"([{"type":"GridLayoutGroup","cellSize":[100,100],"spacing":[10,10],"constraint":"FixedColumnCount","constraintCount":)" +
                std::to_string(c.columns) + "}]",
            7);
        h.StepFrame();
        Rect r = R(p, c.child);
        EXPECT_EQ((Vec2{r.x, r.y}), c.lowerLeft);
        EXPECT_EQ(r.w, 100);
    }
}

TEST_F(LayoutTest, FitterSizesScrollContentAndForceRebuildWorksAtOnce) {
    Node* p = Panel(
        R"([{"type":"VerticalLayoutGroup","spacing":10},{"type":"ContentSizeFitter","verticalFit":"PreferredSize"}])",
        4);
    // With the pivot on the top edge, that edge stays put and the panel changes height at the
    // bottom.
    p->Rect().pivot = {0.5f, 1};
    LayoutRebuilder::ForceRebuild(p);
    EXPECT_EQ(p->RectSize().y, 4 * 50 + 3 * 10);
    Node* added = p->CreateChild("C4");
    added->Rect().sizeDelta = {100, 50};
    // No frame is stepped, so the new height of 290, up from 230, can come only from this call.
    LayoutRebuilder::ForceRebuild(p);
    EXPECT_EQ(p->RectSize().y, 5 * 50 + 4 * 10) << "a child made this frame is counted at once";
    Rect last = R(p, 4);
    EXPECT_EQ(last.y, p->WorldRect().y) << "the last child sits on the bottom edge";
}

} // namespace
