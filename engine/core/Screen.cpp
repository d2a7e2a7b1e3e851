#include "core/Screen.h"

namespace engine {
namespace {
int g_width = static_cast<int>(Screen::REFERENCE_WIDTH);
int g_height = static_cast<int>(Screen::REFERENCE_HEIGHT);
float g_override = 0;
} // namespace

void Screen::SetPixelSize(int width, int height) {
    if (width <= 0 || height <= 0) return;
    g_width = width;
    g_height = height;
}

int Screen::PixelWidth() { return g_width; }
int Screen::PixelHeight() { return g_height; }

float Screen::ScaleFactor() {
    if (g_override > 0) return g_override;
    return std::min(g_width / REFERENCE_WIDTH, g_height / REFERENCE_HEIGHT);
}

void Screen::SetScaleOverride(float scale) { g_override = scale > 0 ? scale : 0; }

Vec2 Screen::LetterboxOffset() {
    float s = ScaleFactor();
    return {(g_width - REFERENCE_WIDTH * s) / 2, (g_height - REFERENCE_HEIGHT * s) / 2};
}

void Screen::Reset() {
    g_width = static_cast<int>(REFERENCE_WIDTH);
    g_height = static_cast<int>(REFERENCE_HEIGHT);
    g_override = 0;
}

} // namespace engine
