#include "ui/Button.h"

namespace engine {

void Button::Press() {
    if (IsInteractable()) onClick.Invoke();
}

void Button::OnPointerClick(const PointerEventData&) { Press(); }

ENGINE_REGISTER_COMPONENT(Button)

} // namespace engine
