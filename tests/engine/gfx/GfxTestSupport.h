#pragma once
// Shared bits of the drawing tests: the fixture assets, frame capture and pixel reads.
#include "core/Math.h"
#include "testing/Harness.h"
#include "testing/Screenshot.h"
#include "gfx/Texture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

namespace gfxtest {

inline std::filesystem::path Fixtures() { return std::filesystem::path(__FILE__).parent_path() / "fixtures"; }

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Rgb& c) {
    return os << "rgb(" << c.r << "," << c.g << "," << c.b << ")";
}

/// A small capture of the frame (108 x 192: one pixel per ten canvas units).
inline std::shared_ptr<engine::Texture> Capture(engine::Harness& h, int w = 108, int hgt = 192) {
    return engine::CaptureFrame(h.GetEngine(), w, hgt);
}

/// Pixel at a point given as fractions of the frame (0..1, y up).
inline Rgb At(const engine::Texture& t, float fx, float fy) {
    engine::Color c = t.GetPixel(int(fx * float(t.Width())), int((1.f - fy) * float(t.Height())));
    return {int(std::lround(c.r * 255)), int(std::lround(c.g * 255)), int(std::lround(c.b * 255))};
}

} // namespace gfxtest
