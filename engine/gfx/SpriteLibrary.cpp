/*
 * Turns an asset path into a shared Sprite. Both load calls go through LoadImpl, which resolves
 * the path, looks in one process-wide cache, and otherwise decodes the file by its extension.
 * Failures are not cached, so the next request tries the file again.
 */
#include "gfx/SpriteLibrary.h"

#include "core/Engine.h"
#include "core/Log.h"
#include "scene/Assets.h"
#include "gfx/Sprite.h"
#include "gfx/Texture.h"

#include <cmath>
#include <map>
#include <string>

namespace engine {
namespace {
std::map<std::string, std::shared_ptr<Sprite>>& Cache() {
    static std::map<std::string, std::shared_ptr<Sprite>> cache;
    return cache;
}

std::shared_ptr<Sprite> LoadImpl(std::string_view path, bool quiet) {
    Engine* engine = Engine::CurrentOrNull();
    if (!engine || path.empty()) return nullptr;
    Assets& assets = engine->GetAssets();
    auto file = assets.Resolve(path);
    if (!file) {
        if (!quiet) Log::Error("Sprite '" + std::string(path) + "' not found in " + assets.RootDir().string());
        return nullptr;
    }
    // Keyed by the normalised file path, so different spellings such as "a/../b" and "b" share one
    // sprite.
    std::string key = file->lexically_normal().string();
    auto& cache = Cache();
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    auto bytes = assets.ReadBytes(path);
    if (!bytes) return nullptr;
    std::shared_ptr<Sprite> sprite;
    if (file->extension() == ".svg") {
        sprite = Sprite::FromSvg(std::string(bytes->begin(), bytes->end()), std::string(path));
    } else {
        sprite = Sprite::FromTexture(Texture::FromPng(*bytes));
        if (sprite) sprite->name = std::string(path);
    }
    // Logged even for quiet callers: quiet covers a missing file, not one that exists but does not
    // decode.
    if (!sprite) {
        Log::Error("Sprite '" + std::string(path) + "' could not be read from " + file->string());
        return nullptr;
    }
    cache[key] = sprite;
    return sprite;
}
} // namespace

std::shared_ptr<Sprite> SpriteLibrary::Load(std::string_view path) { return LoadImpl(path, false); }
std::shared_ptr<Sprite> SpriteLibrary::LoadOrNull(std::string_view path) { return LoadImpl(path, true); }

std::shared_ptr<Texture> SpriteLibrary::LoadTexture(std::string_view path) {
    auto sprite = Load(path);
    if (!sprite) return nullptr;
    if (!sprite->IsVector()) return sprite->GetTexture();
    Vec2 size = sprite->PixelSize();
    // Rounded up so that a fractional SVG size loses no part of a pixel: 24.2 becomes 25.
    return sprite->RasterAt(int(std::ceil(size.x)), int(std::ceil(size.y)));
}

// Sprites still held elsewhere live on; a later load makes a new, separate object.
void SpriteLibrary::Clear() { Cache().clear(); }

} // namespace engine
