#include "gfx/ImageLibrary.h"

#include "core/SharedLibrary.h"

namespace engine {
namespace {

ImageLibrary table;

std::string Fill(const SharedLibrary& library) {
    ImageLibrary& f = table;
    const bool all = library.Resolve(f.loadRw, "IMG_Load_RW") &&
                     library.Resolve(f.loadSizedSvgRw, "IMG_LoadSizedSVG_RW") &&
                     library.Resolve(f.savePng, "IMG_SavePNG") && library.Resolve(f.savePngRw, "IMG_SavePNG_RW");
    return all ? "" : library.Name() + " lacks a function the engine calls";
}

} // namespace

const std::string& ImageLibrary::LoadError() {
    static const std::string error =
        SharedLibrary::OpenForProcess("SDL2_image", {"libSDL2_image-2.0.so.0", "libSDL2_image.so"}, Fill);
    return error;
}

const ImageLibrary* ImageLibrary::Get() { return LoadError().empty() ? &table : nullptr; }

} // namespace engine
