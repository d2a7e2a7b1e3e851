#pragma once
// The render target as the renderer and input see it, on top of Screen (engine/core), which
// owns the canvas fit: pixel size, scale factor and letterbox. Screen coordinates are pixels of
// the letterboxed canvas area, origin at its lower-left corner, y up, the same units as node
// world positions. Main thread only.
#include "core/Math.h"

struct SDL_Window;

namespace engine {

/// A rectangle in target pixels, y down (an SDL rect).
struct ScreenRect {
    int x = 0, y = 0, w = 0, h = 0;
};

class Display {
public:
    /// Sets the render target's size in pixels (Screen::SetPixelSize).
    static void SetTargetSize(int width, int height);
    /// The letterboxed canvas inside the target.
    static ScreenRect Viewport();

    /// Window the app runs in, or nullptr (headless). Set by the runner.
    static void SetWindow(SDL_Window* window);
    static SDL_Window* Window();
    /// Target pixels per window coordinate unit (high-density displays: > 1).
    static void SetPixelDensity(float density);

    /// Maps a window position (SDL mouse coordinates: window units, y down) to screen pixels
    /// (y up). Points in the letterbox bars map outside the canvas.
    static Vec2 WindowToScreen(float windowX, float windowY);
    /// Maps normalised window coordinates (SDL touch events: 0..1, y down) to screen pixels.
    static Vec2 NormalizedToScreen(float nx, float ny);
    /// Maps a screen point (y up) to viewport pixels (y down, origin at the viewport's corner).
    static Vec2 ScreenToViewport(Vec2 screen);
};

} // namespace engine
