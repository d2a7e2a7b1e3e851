#pragma once
// Clips the drawing of its node's descendants to the node's world rect (a scroll viewport).
// Nested masks intersect. Pointer routing ignores hits outside the clip as well.
#include "core/Component.h"

namespace engine {

class RectMask : public Component {
    ENGINE_COMPONENT(RectMask)
};

} // namespace engine
