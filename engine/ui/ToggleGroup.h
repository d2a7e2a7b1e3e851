#pragma once
// Makes its toggles exclusive: turning one on turns the others off. Without allowSwitchOff a
// click cannot turn the on toggle off. Scene props: "allowSwitchOff" (bool).
#include "core/Component.h"

#include <vector>

namespace engine {

class Toggle;

class ToggleGroup : public Component {
    ENGINE_COMPONENT(ToggleGroup)
public:
    bool allowSwitchOff = false;

    ~ToggleGroup() override;
    void Configure(const JsonValue& props) override;

    void Register(Toggle* toggle);
    void Unregister(Toggle* toggle);
    /// Turns every toggle but `on` off (their onValueChanged fires).
    void NotifyToggleOn(Toggle* on, bool notify = true);
    bool AnyTogglesOn() const;
    /// The first toggle that is on, or nullptr.
    Toggle* ActiveToggle() const;
    void SetAllTogglesOff(bool notify = true);
    const std::vector<Toggle*>& Toggles() const { return toggles_; }

private:
    std::vector<Toggle*> toggles_;
};

} // namespace engine
