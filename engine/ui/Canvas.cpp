#include "ui/Canvas.h"

#include "core/Screen.h"

namespace engine {

float Canvas::ScaleFactor() const { return Screen::ScaleFactor(); }

void Canvas::Configure(const JsonValue& props) {
    overrideSorting = JsonBool(props, "overrideSorting", overrideSorting);
    sortingOrder = JsonInt(props, "sortingOrder", sortingOrder);
    renderMode = JsonString(props, "renderMode", renderMode);
    cameraName = JsonString(props, "camera", cameraName);
}

ENGINE_REGISTER_COMPONENT(Canvas)

} // namespace engine
