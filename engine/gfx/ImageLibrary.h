#pragma once
// SDL2_image opened when a picture is first decoded, encoded or rasterised, not at program start:
// a start whose SVG pictures all come from the RasterCache loads neither it nor its decoders'
// libraries. The functions the engine calls, resolved once for all threads.
#include <SDL2/SDL_image.h>

#include <string>

namespace engine {

struct ImageLibrary {
    decltype(&::IMG_Load_RW) loadRw = nullptr;
    decltype(&::IMG_LoadSizedSVG_RW) loadSizedSvgRw = nullptr;
    decltype(&::IMG_SavePNG) savePng = nullptr;
    decltype(&::IMG_SavePNG_RW) savePngRw = nullptr;

    /// The library, loaded on the first call; nullptr when it cannot be, with the reason in
    /// LoadError().
    static const ImageLibrary* Get();
    static const std::string& LoadError();
};

} // namespace engine
