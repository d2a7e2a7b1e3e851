#pragma once
// An on/off widget. SetIsOn fires onValueChanged only when the value changes; a click flips it
// (in a ToggleGroup without allowSwitchOff, a click on the on toggle does nothing).
// The check mark ("Background/Checkmark" unless the "graphic" ref names another node) is active
// exactly while the toggle is on; "Label" and "Background" are plain children for code to style.
//
// Scene props: those of Selectable, "isOn" (bool); refs: "graphic", "group" (a node with a
// ToggleGroup). With "groupInParent": true the toggle joins its parent's ToggleGroup.
#include "ui/Selectable.h"
#include "ui/Signal.h"

namespace engine {

class ToggleGroup;

class Toggle : public Selectable {
    ENGINE_COMPONENT(Toggle)
public:
    Signal<bool> onValueChanged;

    ~Toggle() override;

    bool IsOn() const { return isOn_; }
    /// Sets the value; fires onValueChanged (when `notify`) only on a change.
    void SetIsOn(bool on, bool notify = true);
    void SetIsOnWithoutNotify(bool on) { SetIsOn(on, false); }

    ToggleGroup* Group() const;
    void SetGroup(ToggleGroup* group);

    void OnPointerClick(const PointerEventData& e) override;
    void Configure(const JsonValue& props) override;
    void OnCreate() override;
    void OnEnable() override;

private:
    void ShowMark();
    bool isOn_ = false;
    bool groupInParent_ = false;
    ToggleGroup* group_ = nullptr;
};

} // namespace engine
