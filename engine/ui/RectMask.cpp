#include "ui/RectMask.h"

namespace engine {
ENGINE_REGISTER_COMPONENT(RectMask)
}
