/*
 * Reads a child's layout overrides, which LayoutGroup applies field by field while the component
 * is enabled.
 */
#include "ui/LayoutElement.h"

namespace engine {

void LayoutElement::Configure(const JsonValue& props) {
    ignoreLayout = JsonBool(props, "ignoreLayout", ignoreLayout);
    // Each axis falls back to its current value, so a scene can set a width without touching the
    // height.
    minSize = {JsonFloat(props, "minWidth", minSize.x), JsonFloat(props, "minHeight", minSize.y)};
    preferredSize = {JsonFloat(props, "preferredWidth", preferredSize.x),
                     JsonFloat(props, "preferredHeight", preferredSize.y)};
    flexibleSize = {JsonFloat(props, "flexibleWidth", flexibleSize.x),
                    JsonFloat(props, "flexibleHeight", flexibleSize.y)};
}

ENGINE_REGISTER_COMPONENT(LayoutElement)

} // namespace engine
