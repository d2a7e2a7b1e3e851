#include "ui/Toggle.h"

#include "ui/ToggleGroup.h"

namespace engine {

Toggle::~Toggle() {
    if (group_) group_->Unregister(this);
}

ToggleGroup* Toggle::Group() const { return group_; }

void Toggle::SetGroup(ToggleGroup* group) {
    if (group_ == group) return;
    if (group_) group_->Unregister(this);
    group_ = group;
    if (!group_) return;
    group_->Register(this);
    if (isOn_) group_->NotifyToggleOn(this);
}

void Toggle::SetIsOn(bool on, bool notify) {
    if (on == isOn_) return;
    isOn_ = on;
    ShowMark();
    if (on && group_) group_->NotifyToggleOn(this, notify);
    if (notify) onValueChanged.Invoke(on);
}

void Toggle::OnPointerClick(const PointerEventData&) {
    if (!IsInteractable()) return;
    if (isOn_ && group_ && !group_->allowSwitchOff) return;
    SetIsOn(!isOn_);
}

void Toggle::Configure(const JsonValue& props) {
    Selectable::Configure(props);
    isOn_ = JsonBool(props, "isOn", isOn_);
    groupInParent_ = JsonBool(props, "groupInParent", groupInParent_);
}

void Toggle::OnCreate() {
    if (!group_) {
        ToggleGroup* g = nullptr;
        if (Node* ref = RefOrNull("group")) g = ref->GetComponent<ToggleGroup>();
        else if (groupInParent_ && GetNode()->Parent()) g = GetNode()->Parent()->GetComponent<ToggleGroup>();
        if (g) SetGroup(g);
    }
    ShowMark();
}

void Toggle::OnEnable() {
    Selectable::OnEnable();
    ShowMark();
}

void Toggle::ShowMark() {
    Node* mark = RefOrNull("graphic");
    if (!mark && GetNode()) mark = GetNode()->FindOrNull("Background/Checkmark");
    if (mark) mark->SetActive(isOn_);
}

ENGINE_REGISTER_COMPONENT(Toggle)

} // namespace engine
