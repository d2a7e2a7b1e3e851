#include "gfx/RasterCache.h"

#include "core/EngineModule.h"
#include "core/Log.h"
#include "gfx/Texture.h"
#include "platform/Files.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace engine {
namespace fs = std::filesystem;

namespace {

// "SVGR", the layout's version, width, height (little-endian 32-bit words), then the rows of
// ARGB8888 pixels, top row first, without padding.
constexpr std::uint32_t MAGIC = 0x52475653;
constexpr std::uint32_t LAYOUT_VERSION = 1;
constexpr std::size_t HEADER_BYTES = 16;
constexpr const char* ENTRY_SUFFIX = ".raster";

std::uint64_t EntryBytes(int width, int height) {
    return HEADER_BYTES + std::uint64_t(width) * std::uint64_t(height) * 4;
}

bool ReadFully(int fd, void* into, std::size_t size) {
    auto* p = static_cast<unsigned char*>(into);
    while (size > 0) {
        const ssize_t n = ::read(fd, p, size);
        if (n <= 0) return false;
        p += n;
        size -= std::size_t(n);
    }
    return true;
}

} // namespace

RasterCache::RasterCache(fs::path folder, std::uint64_t budgetBytes)
    : folder_(std::move(folder)), budget_(budgetBytes) {}

void RasterCache::Enable(Engine& engine, fs::path folder) {
    engine.Services().GetSharedOr<RasterCache>([&] { return std::make_shared<RasterCache>(std::move(folder)); });
}

RasterCache* RasterCache::Current() { return EngineModule<RasterCache>::Existing().get(); }

fs::path RasterCache::EntryPath(std::string_view svg, int width, int height) const {
    // The version built against: asking the loaded library would load it for every hit.
    const std::string salt = "svg raster " + std::to_string(LAYOUT_VERSION) + " SDL_image " +
                             std::to_string(SDL_IMAGE_MAJOR_VERSION) + "." + std::to_string(SDL_IMAGE_MINOR_VERSION) +
                             "." + std::to_string(SDL_IMAGE_PATCHLEVEL) + " " + std::to_string(width) + "x" +
                             std::to_string(height) + "\n";
    unsigned char hash[16];
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, sizeof hash);
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(salt.data()), salt.size());
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(svg.data()), svg.size());
    crypto_generichash_final(&state, hash, sizeof hash);
    char hex[sizeof hash * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, hash, sizeof hash);
    return folder_ / (std::string(hex) + ENTRY_SUFFIX);
}

std::shared_ptr<Texture> RasterCache::Find(std::string_view svg, int width, int height) const {
    if (width <= 0 || height <= 0) return nullptr;
    const fs::path path = EntryPath(svg, width, height);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    std::shared_ptr<Texture> found;
    struct stat st {};
    std::uint32_t header[4] = {};
    if (::fstat(fd, &st) == 0 && std::uint64_t(st.st_size) == EntryBytes(width, height) &&
        ReadFully(fd, header, sizeof header) && header[0] == MAGIC && header[1] == LAYOUT_VERSION &&
        header[2] == std::uint32_t(width) && header[3] == std::uint32_t(height)) {
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
        bool whole = s != nullptr;
        const std::size_t row = std::size_t(width) * 4;
        if (whole && std::size_t(s->pitch) == row) {
            whole = ReadFully(fd, s->pixels, row * std::size_t(height));
        } else {
            for (int y = 0; whole && y < height; ++y)
                whole = ReadFully(fd, static_cast<unsigned char*>(s->pixels) + std::size_t(y) * s->pitch, row);
        }
        if (whole) {
            found = Texture::FromSurface(s);
            ::futimens(fd, nullptr); // used now: the last to be trimmed
        } else if (s) {
            SDL_FreeSurface(s);
        }
    }
    ::close(fd);
    return found;
}

void RasterCache::Store(std::string_view svg, const Texture& raster) {
    SDL_Surface* s = raster.Surface();
    if (!s || s->format->format != SDL_PIXELFORMAT_ARGB8888) return;
    const int width = s->w, height = s->h;
    std::error_code ec;
    if (!counted_) {
        counted_ = true;
        fs::create_directories(folder_, ec);
        for (const auto& entry : fs::directory_iterator(folder_, ec))
            if (entry.is_regular_file(ec)) storedBytes_ += entry.file_size(ec);
    }
    const fs::path path = EntryPath(svg, width, height);
    // The header, then the rows without their padding.
    std::vector<unsigned char> entry(EntryBytes(width, height));
    const std::uint32_t header[4] = {MAGIC, LAYOUT_VERSION, std::uint32_t(width), std::uint32_t(height)};
    std::memcpy(entry.data(), header, sizeof header);
    const std::size_t row = std::size_t(width) * 4;
    for (int y = 0; y < height; ++y)
        std::memcpy(entry.data() + HEADER_BYTES + std::size_t(y) * row,
                    static_cast<const unsigned char*>(s->pixels) + std::size_t(y) * s->pitch, row);
    // Not synced: a lost entry only costs a rasterisation.
    if (FileResult written = Files::WriteAllBytes(path, entry.data(), entry.size(), 0644, Files::Sync::Cached);
        !written) {
        if (!warned_) Log::Warning("Picture cache: " + written.error);
        warned_ = true;
        return;
    }
    storedBytes_ += EntryBytes(width, height);
    if (storedBytes_ > budget_) Trim();
}

void RasterCache::Trim() {
    struct Entry {
        fs::path path;
        fs::file_time_type used;
        std::uint64_t bytes;
    };
    std::vector<Entry> entries;
    std::error_code ec;
    storedBytes_ = 0;
    for (const auto& entry : fs::directory_iterator(folder_, ec)) {
        if (!entry.is_regular_file(ec)) continue;
        const std::uint64_t bytes = entry.file_size(ec);
        // A temporary file left by a process that ended mid-write counts as the oldest.
        const bool stray = entry.path().extension() != ENTRY_SUFFIX;
        entries.push_back({entry.path(), stray ? fs::file_time_type::min() : entry.last_write_time(ec), bytes});
        storedBytes_ += bytes;
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.used < b.used; });
    for (const Entry& entry : entries) {
        if (storedBytes_ <= budget_ / 4 * 3) break;
        if (fs::remove(entry.path, ec)) storedBytes_ -= entry.bytes;
    }
}

} // namespace engine
