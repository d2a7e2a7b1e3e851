#pragma once
// Defers an emoji text's work until its element is active: when it starts (at once for an
// active element, else as soon as the element becomes active) it hands the text to EmojiUtils
// and removes itself. Attached by EmojiText::Emojify.
#include "core/Component.h"
#include "core/Node.h"

#include <string>

namespace engine {
class Text;
}

class VisiableCallback : public engine::Component {
    ENGINE_COMPONENT(VisiableCallback)
public:
    /// The text element (its node).
    engine::NodeRef ui;
    /// The text to render.
    std::string text;

    void OnStart() override;
};
