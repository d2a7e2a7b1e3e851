/*
 * Records textures and labels as commands, each stamped with the current depth, and returns them
 * sorted for drawing. Commands pile up until Clear is called.
 */
#include "ui/Overlay.h"

#include "core/Engine.h"
#include "core/Screen.h"
#include "ui/UiSystem.h"

#include <algorithm>

namespace engine {

OverlayClient::OverlayClient() {
    if (Engine* e = Engine::CurrentOrNull()) UiSystem::Ensure(*e);
}

Rect Overlay::FullScreen() const {
    float s = Screen::ScaleFactor();
    return {0, 0, Screen::REFERENCE_WIDTH * s, Screen::REFERENCE_HEIGHT * s};
}

void Overlay::DrawTexture(Rect rect, std::shared_ptr<Texture> texture, Color color) {
    // A null texture records nothing, so texture commands always hold a texture and labels never
    // do.
    if (!texture) return;
    Command c;
    c.depth = depth;
    c.rect = rect;
    c.texture = std::move(texture);
    c.color = color;
    commands_.push_back(std::move(c));
}

void Overlay::DrawLabel(Rect rect, std::string text, int fontSize, Color color, TextAnchor alignment) {
    Command c;
    c.depth = depth;
    c.rect = rect;
    c.text = std::move(text);
    c.fontSize = fontSize;
    c.color = color;
    c.alignment = alignment;
    commands_.push_back(std::move(c));
}

std::vector<Overlay::Command> Overlay::Sorted() const {
    std::vector<Command> out = commands_;
    // Depths 0, -1000 and 10 come out as 10, 0, -1000; equal depths keep their recording order.
    std::stable_sort(out.begin(), out.end(), [](const Command& a, const Command& b) { return a.depth > b.depth; });
    return out;
}

} // namespace engine
