#include "platform/Display.h"

#include "core/Screen.h"

#include <algorithm>
#include <cmath>

namespace engine {
namespace {
SDL_Window* g_window = nullptr;
float g_density = 1.f;
} // namespace

void Display::SetTargetSize(int width, int height) { Screen::SetPixelSize(std::max(1, width), std::max(1, height)); }

ScreenRect Display::Viewport() {
    float s = Screen::ScaleFactor();
    int tw = Screen::PixelWidth(), th = Screen::PixelHeight();
    int w = std::clamp(int(std::lround(Screen::REFERENCE_WIDTH * s)), 1, std::max(1, tw));
    int h = std::clamp(int(std::lround(Screen::REFERENCE_HEIGHT * s)), 1, std::max(1, th));
    Vec2 off = Screen::LetterboxOffset();
    int x = std::clamp(int(std::lround(off.x)), 0, tw - w);
    int yUp = std::clamp(int(std::lround(off.y)), 0, th - h);
    return {x, th - yUp - h, w, h};
}

void Display::SetWindow(SDL_Window* window) { g_window = window; }
SDL_Window* Display::Window() { return g_window; }
void Display::SetPixelDensity(float density) { g_density = density > 0 ? density : 1.f; }

Vec2 Display::WindowToScreen(float windowX, float windowY) {
    ScreenRect v = Viewport();
    float px = windowX * g_density, py = windowY * g_density;
    return {px - float(v.x), float(v.y + v.h) - py};
}

Vec2 Display::NormalizedToScreen(float nx, float ny) {
    return WindowToScreen(nx * float(Screen::PixelWidth()) / g_density, ny * float(Screen::PixelHeight()) / g_density);
}

Vec2 Display::ScreenToViewport(Vec2 screen) { return {screen.x, float(Viewport().h) - screen.y}; }

} // namespace engine
