/*
 * Runs the Gallery scene once and works its toggle, dropdown, input field, paged view and
 * scrolling list with simulated taps, typing and swipes. The steps share that one running scene,
 * so each begins in the state the step before it left. Input calls are asserted rather than
 * expected, because the checks after them mean nothing if the input failed.
 */
#include "testing/Harness.h"
#include "testing/InputDriver.h"
#include "testing/Screenshot.h"
#include "ui/Dropdown.h"
#include "ui/InputField.h"
#include "ui/ScrollRect.h"
#include "ui/ScrollSnap.h"
#include "ui/Toggle.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace engine;

namespace {

// The gallery's widgets driven as a person would; GALLERY_SHOTS=<folder> also saves what it looks like.
TEST(GalleryWidgets, EveryWidgetAnswersTouchesInTheRealScene) {
    Harness h({.echoLog = false});
    ASSERT_TRUE(h.Boot("Gallery"));
    InputDriver input(h);
    const char* shots = std::getenv("GALLERY_SHOTS");
    // Without GALLERY_SHOTS this does nothing, so the checks are the same with or without
    // pictures.
    auto shot = [&](const char* name) {
        if (shots) SaveScreenshot(h.GetEngine(), std::filesystem::path(shots) / name);
    };
    const std::string controls = "Canvas/Widgets/Panel_Controls/Face/Row/";
    const std::string lists = "Canvas/Widgets/Panel_Lists/Face/";

    auto* toggle = h.Find(controls + "Toggle_Sound")->GetComponent<Toggle>();
    ASSERT_TRUE(toggle->IsOn());
    ASSERT_TRUE(input.Tap(controls + "Toggle_Sound"));
    EXPECT_FALSE(toggle->IsOn());

    auto* dropdown = h.Find(controls + "Dropdown_Language")->GetComponent<Dropdown>();
    ASSERT_TRUE(input.Tap(controls + "Dropdown_Language"));
    ASSERT_TRUE(dropdown->IsExpanded());
    h.StepFrame();
    shot("dropdown_open.png");
    // The open list hangs directly under Canvas, not under the dropdown, so this path exists only
    // while it is expanded.
    ASSERT_TRUE(input.Tap("Canvas/Dropdown List/Viewport/Content/Item 1"));
    EXPECT_EQ(dropdown->SelectedText(), "English");

    auto* field = h.Find(controls + "InputField_Account")->GetComponent<InputField>();
    ASSERT_TRUE(input.Tap(controls + "InputField_Account"));
    input.Type("player_one@mail.example");
    // "player_one" takes 10 of the 12 characters, "@m" the last two, and the rest is dropped.
    EXPECT_EQ(field->GetText(), "player_one@m") << "the field's limit is 12";
    h.StepFrame();
    shot("typing.png");

    auto* snap = h.Find(lists + "Snap View")->GetComponent<ScrollSnap>();
    ASSERT_TRUE(input.Swipe(lists + "Snap View", {-200, 0}, 6));
    EXPECT_EQ(snap->CurrentPage(), 1);
    auto* list = h.Find(lists + "Scroll View")->GetComponent<ScrollRect>();
    ASSERT_TRUE(input.Swipe(lists + "Scroll View", {0, 150}, 6));
    h.StepSeconds(1);
    EXPECT_LT(list->VerticalNormalizedPosition(), 1.f) << "the list scrolled down";
    // Pages count from 0 and these dots from 1, so page 1 lights dot 2.
    EXPECT_TRUE(h.Find(lists + "Snap View/Panel_Pagination/Toggle_PageDot_2")->GetComponent<Toggle>()->IsOn());
    shot("after.png");
}

} // namespace
