#pragma once
// SVG pictures rasterised by SDL_image at the pixel size they are shown at.
#include "core/Math.h"

#include <memory>
#include <string_view>

namespace engine {

class Texture;

namespace SvgRaster {

/// Intrinsic size of an SVG document (width/height attributes, else the viewBox), in canvas
/// units; {0,0} when the document has neither or does not parse.
Vec2 IntrinsicSize(std::string_view svg);
/// Rasterises `svg` into a width x height texture (the picture is stretched to fill it), or takes
/// it from the running engine's RasterCache; nullptr (logged with `name`) when it fails.
std::shared_ptr<Texture> Rasterize(std::string_view svg, int width, int height, std::string_view name);
/// Size buckets: the smallest ladder step >= `pixels` (steps of about 4 percent, exact below
/// 64 px), so an animated scale reuses a few rasters instead of making one per frame.
int Bucket(float pixels);

} // namespace SvgRaster
} // namespace engine
