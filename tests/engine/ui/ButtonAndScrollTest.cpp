/*
 * Builds small canvases from JSON text and drives them with simulated pointer input, stepping
 * frames where the result is due on the next one. The button test follows the tint through press,
 * release and disabling. The scroll tests compare the normalized position, which is 1 at the top
 * and 0 at the bottom, with the content's offset in units.
 */
#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/ScrollRect.h"
#include "engine/ui/UiFixture.h"

#include <vector>

using namespace engine;
using namespace engine::testing_ui;

namespace {

class ButtonAndScroll : public UiFixture {};

TEST_F(ButtonAndScroll, PressTintsTheTargetImageWithoutTouchingItsColour) {
    Add(CanvasWith(
        "[" + Box("Button", 300, 300, 200, 100, R"([{"type":"Image","color":"#FF0000"},{"type":"Button"}])") + "]"));
    auto* button = h.Find("Canvas/Button")->GetComponent<Button>();
    auto* image = h.Find("Canvas/Button")->GetComponent<Image>();
    input->Down({300, 300});
    h.StepFrame();
    EXPECT_EQ(image->tint, button->pressedColor);
    // The state colour goes into a separate tint, so pressing never overwrites the colour that was
    // set on the image.
    EXPECT_EQ(image->color, (Color{1, 0, 0, 1})) << "code still reads the colour it set";
    input->Up({300, 300});
    h.StepFrame();
    EXPECT_EQ(image->tint, button->normalColor);
    button->SetInteractable(false);
    // No frame is stepped here: disabling changes the tint at once.
    EXPECT_EQ(image->tint, button->disabledColor);
}

TEST_F(ButtonAndScroll, ScrollListPositionAndElasticEnds) {
    // The viewport fills the list's height of 600, and the content of 1800 hangs from its top
    // edge. That leaves 1800 - 600 = 1200 units to scroll, and an offset of 0 shows the top.
    Add(CanvasWith("[" +
                   Box("List", 540, 900, 800, 600, R"([{"type":"Image"},{"type":"ScrollRect"}])",
                       R"([{"name":"Viewport","rect":{"anchorMin":[0,0],"anchorMax":[1,1],"size":[0,0]},
                                  "children":[{"name":"Content","rect":{"anchorMin":[0,1],"anchorMax":[1,1],"pivot":[0.5,1],"size":[0,1800]}}]}])") +
                   "]"));
    auto* list = h.Find("Canvas/List")->GetComponent<ScrollRect>();
    Node* content = h.Find("Canvas/List/Viewport/Content");
    std::vector<float> seen;
    list->onValueChanged.AddListener([&](Vec2 p) { seen.push_back(p.y); });
    h.StepFrame();
    EXPECT_FLOAT_EQ(list->VerticalNormalizedPosition(), 1) << "starts at the top";

    list->SetVerticalNormalizedPosition(0.25f);
    // The offset is (1 - 0.25) * 1200 = 900.
    EXPECT_NEAR(content->Rect().anchoredPosition.y, 900, 1e-3) << "three quarters of the 1200 range down";
    // The listener was added before the first frame, so a count of one also shows that the initial
    // layout fires no event.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_NEAR(seen[0], 0.25f, 1e-5);

    list->SetVerticalNormalizedPosition(1);
    input->Swipe({540, 900}, {540, 700}, 4); // pull down past the top
    EXPECT_LT(content->Rect().anchoredPosition.y, 0) << "stretched past the end while held";
    // The pointer travels 200 units. Content that followed it fully would stand at -200, so a
    // value between that and 0 shows the resistance.
    EXPECT_GT(content->Rect().anchoredPosition.y, -200) << "with resistance";
    h.StepSeconds(1);
    EXPECT_NEAR(content->Rect().anchoredPosition.y, 0, 0.5) << "springs back after release";
    EXPECT_NEAR(list->VerticalNormalizedPosition(), 1, 1e-3);
}

TEST_F(ButtonAndScroll, PositionSetRightAfterAddingRowsCountsThem) {
    Add(CanvasWith("[" +
                   Box("List", 540, 900, 800, 600, R"([{"type":"Image"},{"type":"ScrollRect"}])",
                       R"([{"name":"Viewport","rect":{"anchorMin":[0,0],"anchorMax":[1,1],"size":[0,0]},
                                  "children":[{"name":"Content","rect":{"anchorMin":[0,1],"anchorMax":[1,1],"pivot":[0.5,1],"size":[0,0]},
                                    "components":[{"type":"VerticalLayoutGroup"},{"type":"ContentSizeFitter","verticalFit":"PreferredSize"}]}]}])") +
                   "]"));
    h.StepFrame();
    Node* content = h.Find("Canvas/List/Viewport/Content");
    // The content starts with no height and grows with its rows through the layout group and the
    // size fitter.
    for (int i = 0; i < 10; ++i) content->CreateChild("Row")->Rect().sizeDelta = {100, 100};
    auto* list = h.Find("Canvas/List")->GetComponent<ScrollRect>();
    // No frame has run since the rows were added, so the call itself has to bring the layout up to
    // date. With the old height of 0 there would be nothing to scroll, while ten rows of 100 in a
    // view of 600 give 1000 - 600 = 400.
    list->SetVerticalNormalizedPosition(0);
    EXPECT_NEAR(content->Rect().anchoredPosition.y, 400, 1e-3) << "1000 of rows in a 600 view";
}

} // namespace
