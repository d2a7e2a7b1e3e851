#pragma once
// The window (or offscreen surface) in pixels and the canvas fitted into it.
//
// The canvas has the reference size 1080 x 1920 (portrait) in canvas units and is scaled by
// ScaleFactor() = min(width / 1080, height / 1920) and centred (letterboxed). World coordinates of
// nodes are canvas units times the scale factor, origin at the canvas's lower-left corner, y up;
// add LetterboxOffset() for window pixels. The renderer sets the pixel size; the default is the
// reference size (scale 1). Main thread only.
#include "core/Math.h"

namespace engine {

class Screen {
public:
    static constexpr float REFERENCE_WIDTH = 1080;
    static constexpr float REFERENCE_HEIGHT = 1920;

    static void SetPixelSize(int width, int height);
    static int PixelWidth();
    static int PixelHeight();
    /// Canvas units to world (pixel) units.
    static float ScaleFactor();
    /// Overrides the computed factor (a Canvas with a constant scale); <= 0 goes back to fitting.
    static void SetScaleOverride(float scale);
    /// Canvas size in canvas units (the reference size).
    static Vec2 CanvasSize() { return {REFERENCE_WIDTH, REFERENCE_HEIGHT}; }
    /// Where the canvas's lower-left corner sits in window pixels (y up).
    static Vec2 LetterboxOffset();
    /// Back to the reference size and no override.
    static void Reset();
};

} // namespace engine
