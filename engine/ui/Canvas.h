#pragma once
// A canvas: the root of a drawn tree, or a nested one that re-sorts its subtree.
//
// Draw order: every tree is drawn in sibling order. A Canvas at the top of a tree, or a nested
// one with overrideSorting, draws its subtree in the layer of its sortingOrder: layers are
// drawn from low to high, and within a layer in tree order (scenes in load order, persistent
// nodes last). Pointer routing follows the same order backwards.
#include "core/Component.h"

#include <string>

namespace engine {

class Canvas : public Component {
    ENGINE_COMPONENT(Canvas)
public:
    bool overrideSorting = false;
    int sortingOrder = 0;
    /// "overlay" (default) or "camera" (drawn through a named camera); both draw in UI order.
    std::string renderMode = "overlay";
    std::string cameraName;

    /// Screen pixels per canvas unit (the canvas fit of the window).
    float ScaleFactor() const;

    /// Reads "overrideSorting", "sortingOrder", "renderMode", "camera".
    void Configure(const JsonValue& props) override;
};

} // namespace engine
