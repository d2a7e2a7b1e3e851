#include "ui/ToggleGroup.h"

#include "ui/Toggle.h"

#include <algorithm>

namespace engine {

ToggleGroup::~ToggleGroup() {
    for (Toggle* t : std::vector<Toggle*>(toggles_)) t->SetGroup(nullptr);
}

void ToggleGroup::Configure(const JsonValue& props) {
    allowSwitchOff = JsonBool(props, "allowSwitchOff", allowSwitchOff);
}

void ToggleGroup::Register(Toggle* toggle) {
    if (toggle && std::find(toggles_.begin(), toggles_.end(), toggle) == toggles_.end()) toggles_.push_back(toggle);
}

void ToggleGroup::Unregister(Toggle* toggle) { std::erase(toggles_, toggle); }

void ToggleGroup::NotifyToggleOn(Toggle* on, bool notify) {
    for (Toggle* t : std::vector<Toggle*>(toggles_))
        if (t != on && std::find(toggles_.begin(), toggles_.end(), t) != toggles_.end()) t->SetIsOn(false, notify);
}

bool ToggleGroup::AnyTogglesOn() const { return ActiveToggle() != nullptr; }

Toggle* ToggleGroup::ActiveToggle() const {
    for (Toggle* t : toggles_)
        if (t->IsOn()) return t;
    return nullptr;
}

void ToggleGroup::SetAllTogglesOff(bool notify) {
    for (Toggle* t : std::vector<Toggle*>(toggles_)) t->SetIsOn(false, notify);
}

ENGINE_REGISTER_COMPONENT(ToggleGroup)

} // namespace engine
