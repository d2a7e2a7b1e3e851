#pragma once
#include "core/Node.h"

namespace engine {

/// Gives `viewport` a RectMask (clipping its descendants to its rect) unless it has one.
void EnsureViewportMask(Node* viewport);

} // namespace engine
