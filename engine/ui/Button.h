#pragma once
// A pressable widget: onClick fires on a click (press and release on it without a drag) while
// it is interactable. Scene props: those of Selectable.
#include "ui/Selectable.h"
#include "ui/Signal.h"

namespace engine {

class Button : public Selectable {
    ENGINE_COMPONENT(Button)
public:
    Signal<> onClick;

    /// Clicks it from code (does nothing while not interactable).
    void Press();
    void OnPointerClick(const PointerEventData& e) override;
};

} // namespace engine
