/*
 * Builds toggles, a toggle group and dropdowns from JSON text, then changes them both from code
 * and by simulated taps. Each test records onValueChanged in a vector. Comparing that vector with
 * the widget's state shows which calls notify, in what order, and which change the value silently.
 */
#include "ui/Dropdown.h"
#include "ui/Text.h"
#include "ui/Toggle.h"
#include "ui/ToggleGroup.h"
#include "engine/ui/UiFixture.h"

#include <vector>

using namespace engine;
using namespace engine::testing_ui;

namespace {

class ChoiceWidgets : public UiFixture {};

// The toggle's own JSON does not name its checkmark, which sits in this tree as
// Background/Checkmark.
const char* TOGGLE_CHILDREN = R"([{"name":"Background","components":[{"type":"Image"}],
                                    "children":[{"name":"Checkmark","components":[{"type":"Image"}]}]},
                                   {"name":"Label","components":[{"type":"Text","text":"x"}]}])";

TEST_F(ChoiceWidgets, ToggleFiresOnlyOnAChangeAndShowsItsCheckmark) {
    Add(CanvasWith(
        "[" +
        Box("Toggle", 300, 300, 200, 100, R"([{"type":"Image"},{"type":"Toggle","isOn":false}])", TOGGLE_CHILDREN) +
        "]"));
    auto* t = h.Find("Canvas/Toggle")->GetComponent<Toggle>();
    Node* mark = h.Find("Canvas/Toggle/Background/Checkmark");
    // A toggle that is off hides its checkmark by deactivating the node, and this already holds
    // for the state it was loaded with.
    EXPECT_FALSE(mark->ActiveSelf());

    std::vector<bool> events;
    t->onValueChanged.AddListener([&](bool on) { events.push_back(on); });
    // Of these three calls only the second changes the value: off to off and on to on are both
    // silent.
    t->SetIsOn(false);
    t->SetIsOn(true);
    t->SetIsOn(true);
    EXPECT_EQ(events, (std::vector<bool>{true})) << "setting the same value is silent";
    EXPECT_TRUE(mark->ActiveSelf());

    input->Tap("Canvas/Toggle");
    EXPECT_EQ(events, (std::vector<bool>{true, false}));
    t->SetInteractable(false);
    input->Tap("Canvas/Toggle");
    EXPECT_EQ(events.size(), 2u) << "a non-interactable toggle ignores clicks";
    // Being non-interactable blocks clicks only. Code can still change the value, here without an
    // event.
    t->SetIsOnWithoutNotify(true);
    EXPECT_EQ(events.size(), 2u);
    EXPECT_TRUE(t->IsOn());
}

TEST_F(ChoiceWidgets, AGroupKeepsOneToggleOn) {
    // T1 starts on, and both toggles join the group of their parent node through groupInParent.
    Add(CanvasWith(
        R"([{"name":"Group","components":[{"type":"ToggleGroup"}],"children":[)" +
        Box("T1", 100, 100, 100, 100, R"([{"type":"Image"},{"type":"Toggle","isOn":true,"groupInParent":true}])") +
        "," + Box("T2", 300, 100, 100, 100, R"([{"type":"Image"},{"type":"Toggle","groupInParent":true}])") + "]}]"));
    auto* t1 = h.Find("Canvas/Group/T1")->GetComponent<Toggle>();
    auto* t2 = h.Find("Canvas/Group/T2")->GetComponent<Toggle>();
    std::vector<std::string> events;
    // Both listeners write to one list, so the order between the two toggles can be checked.
    t1->onValueChanged.AddListener([&](bool on) { events.push_back(std::string("T1:") + (on ? "on" : "off")); });
    t2->onValueChanged.AddListener([&](bool on) { events.push_back(std::string("T2:") + (on ? "on" : "off")); });

    input->Tap("Canvas/Group/T2");
    EXPECT_EQ(events, (std::vector<std::string>{"T1:off", "T2:on"})) << "the old one turns off first";
    input->Tap("Canvas/Group/T2");
    EXPECT_TRUE(t2->IsOn()) << "a click cannot switch the group's only toggle off";
    // The refused click is silent as well: no off followed by on.
    EXPECT_EQ(events.size(), 2u);
}

TEST_F(ChoiceWidgets, DropdownValueRulesAndCaption) {
    Add(CanvasWith("[" +
                   Box("Dropdown", 540, 1500, 600, 120,
                       R"([{"type":"Image"},{"type":"Dropdown","options":["Chinese","English"]}])",
                       R"([{"name":"Label","components":[{"type":"Text","fontSize":40}]}])") +
                   "]"));
    auto* d = h.Find("Canvas/Dropdown")->GetComponent<Dropdown>();
    auto* caption = h.Find("Canvas/Dropdown/Label")->GetComponent<Text>();
    // With no value given the first option is selected, and the caption shows it before any event
    // has fired.
    EXPECT_EQ(caption->text, "Chinese");

    std::vector<int> events;
    d->onValueChanged.AddListener([&](int v) { events.push_back(v); });
    d->SetValue(0);
    d->SetValue(1);
    d->SetValue(1);
    // With two options 7 becomes 1. That is already the value, so no event follows.
    d->SetValue(7);
    EXPECT_EQ(events, (std::vector<int>{1})) << "only changes fire; out of range clamps to the last option";
    EXPECT_EQ(d->Value(), 1);
    EXPECT_EQ(caption->text, "English");

    d->AddOptions({"Français"});
    // The new option is appended at index 2, so a call that still clamped to the old list would
    // select "English".
    d->SetValueWithoutNotify(2);
    EXPECT_EQ(d->SelectedText(), "Français");
    EXPECT_EQ(events.size(), 1u);
    d->ClearOptions();
    // Clearing moves the value from 2 back to 0 without an event. The selected text is then empty,
    // as index 0 has no option behind it.
    EXPECT_EQ(d->Value(), 0);
    EXPECT_EQ(d->SelectedText(), "");
    EXPECT_EQ(events.size(), 1u);
}

TEST_F(ChoiceWidgets, DropdownListOpensOnTapAndPicksAnOption) {
    Add(CanvasWith("[" +
                   Box("Dropdown", 540, 1500, 600, 120,
                       R"([{"type":"Image"},{"type":"Dropdown","options":["one","two","three"]}])",
                       R"([{"name":"Label","components":[{"type":"Text","fontSize":40}]}])") +
                   "]"));
    auto* d = h.Find("Canvas/Dropdown")->GetComponent<Dropdown>();
    std::vector<int> events;
    d->onValueChanged.AddListener([&](int v) { events.push_back(v); });

    input->Tap("Canvas/Dropdown");
    ASSERT_TRUE(d->IsExpanded());
    // The open list is a node directly under the Canvas, not under the dropdown, and its items are
    // numbered from 0. "Item 2" is therefore the third option, and the event carries 2.
    ASSERT_TRUE(input->Tap("Canvas/Dropdown List/Viewport/Content/Item 2"));
    EXPECT_EQ(events, (std::vector<int>{2}));
    // The closed list is looked for only after a further frame, when its node must have left the
    // tree.
    h.StepFrame();
    EXPECT_FALSE(d->IsExpanded());
    EXPECT_EQ(h.FindOrNull("Canvas/Dropdown List"), nullptr) << "the list is gone";

    input->Tap("Canvas/Dropdown");
    ASSERT_TRUE(d->IsExpanded());
    // The point is far from the dropdown placed at (540, 1500), so the tap hits neither the
    // dropdown nor an item.
    input->Tap({50, 50});
    EXPECT_FALSE(d->IsExpanded()) << "a tap outside closes it";
    // Closing without a choice keeps the value, so the only event is still the one from the first
    // pick.
    EXPECT_EQ(events.size(), 1u);
}

} // namespace
