#pragma once
// Built-in pictures by asset path ("Sprites/gallery/card"): SVG files (rasterised at the size
// they are shown at) or PNG files. Loaded once per file and shared. Main thread only.
#include <memory>
#include <string_view>

namespace engine {

class Sprite;
class Texture;

class SpriteLibrary {
public:
    /// The sprite at `path` in the running engine's assets; nullptr (logged) when missing or
    /// unreadable.
    static std::shared_ptr<Sprite> Load(std::string_view path);
    /// Same, quiet when missing (for code that tests whether a picture exists).
    static std::shared_ptr<Sprite> LoadOrNull(std::string_view path);
    /// A texture of the picture at its natural size (SVG rasterised), for raw images.
    static std::shared_ptr<Texture> LoadTexture(std::string_view path);
    /// Forgets every cached sprite.
    static void Clear();
};

} // namespace engine
