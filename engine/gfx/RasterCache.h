#pragma once
// SVG rasters kept on disk between runs, so that a start draws its pictures from stored pixels
// instead of rasterising them again.
//
// An entry is named by a hash of the SVG text, the pixel size and the SDL_image version built
// against: a changed picture, another size or another SDL_image is another entry, never a stale
// one. An entry that does not read back whole (cut short, another size) is a miss and is written
// again. Entries are written to a temporary file renamed into place, so a reader never sees half
// of one; a hit marks the entry used, and when the folder passes its byte budget the least
// recently used entries go first. The app's runner enables the cache for its engine; tests and
// tools without it rasterise afresh. Main thread only.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>

namespace engine {

class Engine;
class Texture;

class RasterCache {
public:
    static constexpr std::uint64_t DEFAULT_BUDGET_BYTES = std::uint64_t(64) << 20;

    explicit RasterCache(std::filesystem::path folder, std::uint64_t budgetBytes = DEFAULT_BUDGET_BYTES);

    /// Turns the cache on for `engine`, kept in `folder` (made on the first store).
    static void Enable(Engine& engine, std::filesystem::path folder);
    /// The running engine's cache; nullptr when it has none.
    static RasterCache* Current();

    /// The stored raster of `svg` at width x height; nullptr when there is none whole.
    std::shared_ptr<Texture> Find(std::string_view svg, int width, int height) const;
    /// Stores `raster` as the raster of `svg` at its size. A failure is logged once and only
    /// costs the next start a rasterisation.
    void Store(std::string_view svg, const Texture& raster);

    /// The file that holds (or would hold) the raster of `svg` at width x height.
    std::filesystem::path EntryPath(std::string_view svg, int width, int height) const;
    const std::filesystem::path& Folder() const { return folder_; }

private:
    /// Removes the least recently used entries (and stray temporary files) until the folder holds
    /// at most three quarters of the budget.
    void Trim();

    std::filesystem::path folder_;
    std::uint64_t budget_;
    std::uint64_t storedBytes_ = 0; ///< the folder's size, counted on the first store
    bool counted_ = false;
    bool warned_ = false;
};

} // namespace engine
