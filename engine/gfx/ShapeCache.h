#pragma once
// Anti-aliased rounded-rectangle pieces for 9-slice drawing: a (2r+2)-pixel square whose
// corners are quarter circles of radius r, filled or as an outline ring, white (tinted when
// drawn). Rasterised from generated SVG, cached by pixel radius and outline width.
#include <map>
#include <memory>
#include <utility>

namespace engine {

class Texture;

class ShapeCache {
public:
    static ShapeCache& Shared();
    /// The piece for corner radius `radius` px (>= 1) and outline width `outline` px (0: filled).
    const Texture* RoundedRect(int radius, int outline);

private:
    std::map<std::pair<int, int>, std::shared_ptr<Texture>> shapes_;
};

} // namespace engine
