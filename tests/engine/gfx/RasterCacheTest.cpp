/*
 * Checks the disk cache that keeps rasterised SVG pictures between uses. Once a cache is enabled
 * for an engine, SvgRaster::Rasterize reads and writes entries by itself; the budget test instead
 * makes its own cache and calls Store and Find directly. Entries are found by the SVG text and the
 * pixel size, and the tests edit, cut and re-date the files on disk to see what the cache does
 * next.
 */
#include "GfxTestSupport.h"

#include "gfx/RasterCache.h"
#include "gfx/SvgRaster.h"

#include <SDL2/SDL.h>

#include <cstring>
#include <fstream>

using namespace engine;
namespace fs = std::filesystem;

namespace {

// A 20 x 10 picture split down the middle, so changing one colour gives a different SVG text of
// the same size.
std::string Halves(const char* left, const char* right) {
    return std::string("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"10\">") +
           "<rect x=\"0\" y=\"0\" width=\"10\" height=\"10\" fill=\"" + left + "\"/>" +
           "<rect x=\"10\" y=\"0\" width=\"10\" height=\"10\" fill=\"" + right + "\"/></svg>";
}

bool SamePixels(const Texture& a, const Texture& b) {
    SDL_Surface* x = a.Surface();
    SDL_Surface* y = b.Surface();
    if (x->w != y->w || x->h != y->h) return false;
    for (int row = 0; row < x->h; ++row)
        if (std::memcmp(static_cast<char*>(x->pixels) + row * x->pitch, static_cast<char*>(y->pixels) + row * y->pitch,
                        std::size_t(x->w) * 4) != 0)
            return false;
    return true;
}

struct CachedEngine {
    // Must stay the first member: the folder is derived from the harness's data folder, and the
    // cache is enabled on its engine.
    Harness h{{.assetsDir = gfxtest::Fixtures(), .echoLog = false}};
    fs::path folder = h.DataDir() / "rasters";
    RasterCache* cache = nullptr;
    CachedEngine() {
        RasterCache::Enable(h.GetEngine(), folder);
        cache = RasterCache::Current();
    }
};

TEST(RasterCache, ARasterIsStoredOnceAndLaterReadFromItsEntryPixelForPixel) {
    const std::string svg = Halves("#ff0000", "#0000ff");
    std::shared_ptr<Texture> fresh;
    {
        // This engine is gone before the cached one starts; the shared pointer keeps its raster as
        // the uncached reference.
        Harness plain({.assetsDir = gfxtest::Fixtures()});
        EXPECT_EQ(RasterCache::Current(), nullptr) << "an engine has no cache unless it is enabled";
        fresh = SvgRaster::Rasterize(svg, 40, 20, "halves");
        ASSERT_TRUE(fresh);
    }
    CachedEngine e;
    ASSERT_TRUE(e.cache);
    auto first = SvgRaster::Rasterize(svg, 40, 20, "halves");
    ASSERT_TRUE(first);
    EXPECT_TRUE(SamePixels(*first, *fresh));
    const fs::path entry = e.cache->EntryPath(svg, 40, 20);
    ASSERT_TRUE(fs::exists(entry));
    // A 16-byte header and 4 bytes per pixel: 16 + 3200 = 3216.
    EXPECT_EQ(fs::file_size(entry), 16u + 40u * 20u * 4u);

    auto again = SvgRaster::Rasterize(svg, 40, 20, "halves");
    ASSERT_TRUE(again);
    // A separate texture object, so the second call did not simply hand back the first one from
    // memory.
    EXPECT_NE(again.get(), first.get());
    EXPECT_TRUE(SamePixels(*again, *fresh));
    // The next raster comes from the entry's bytes, not from the rasteriser.
    {
        std::fstream file(entry, std::ios::in | std::ios::out | std::ios::binary);
        // Skips the header to overwrite the first pixel only. The stream closes at the end of this
        // block, so the change is on disk before the next read.
        file.seekp(16);
        // Opaque green has equal red and blue, so it reads the same whichever of those two comes
        // first.
        const std::uint32_t green = 0xff00ff00;
        file.write(reinterpret_cast<const char*>(&green), sizeof green);
    }
    auto poked = SvgRaster::Rasterize(svg, 40, 20, "halves");
    ASSERT_TRUE(poked);
    EXPECT_EQ(poked->GetPixel(0, 0), (Color{0, 1, 0, 1}));
    // The neighbouring pixel was not touched and still matches the reference.
    EXPECT_EQ(poked->GetPixel(1, 0), fresh->GetPixel(1, 0));
}

TEST(RasterCache, AnEditedPictureOrAnotherSizeIsAnotherEntryAndADamagedEntryIsRasterisedAgain) {
    CachedEngine e;
    const std::string svg = Halves("#ff0000", "#0000ff");
    auto original = SvgRaster::Rasterize(svg, 40, 20, "halves");
    ASSERT_TRUE(original);
    const fs::path entry = e.cache->EntryPath(svg, 40, 20);

    struct Case {
        const char* what;
        std::string svg;
        int width, height;
        Color left;
    };
    const Case cases[] = {
        {"the left half recoloured", Halves("#00ff00", "#0000ff"), 40, 20, {0, 1, 0, 1}},
        {"a space added to the text", Halves("#ff0000", "#0000ff") + " ", 40, 20, {1, 0, 0, 1}},
        {"another size", svg, 80, 40, {1, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        // The text is compared as it stands: one extra space draws the same picture but still
        // makes another entry.
        EXPECT_NE(e.cache->EntryPath(c.svg, c.width, c.height), entry) << c.what;
        auto raster = SvgRaster::Rasterize(c.svg, c.width, c.height, "halves");
        ASSERT_TRUE(raster) << c.what;
        EXPECT_EQ(raster->Width(), c.width) << c.what;
        EXPECT_EQ(raster->GetPixel(2, 2), c.left) << c.what;
    }

    // Cut short (a write that never finished) or another picture's size: a miss, then whole again.
    for (std::uintmax_t length : {std::uintmax_t(0), std::uintmax_t(16 + 100)}) {
        // A whole entry has 3216 bytes. The cuts leave nothing at all, or the header and 25
        // pixels.
        fs::resize_file(entry, length);
        EXPECT_EQ(e.cache->Find(svg, 40, 20), nullptr) << length;
        auto redone = SvgRaster::Rasterize(svg, 40, 20, "halves");
        ASSERT_TRUE(redone);
        EXPECT_TRUE(SamePixels(*redone, *original)) << length;
        EXPECT_EQ(fs::file_size(entry), 16u + 40u * 20u * 4u) << length;
    }
}

TEST(RasterCache, PastItsBudgetTheLeastRecentlyUsedEntriesAndStrayTemporaryFilesGo) {
    // No cache is enabled on this engine, so Rasterize stores nothing itself and the entries are
    // exactly those stored below.
    Harness h({.assetsDir = gfxtest::Fixtures()});
    const std::uint64_t entryBytes = 16 + 20 * 10 * 4;
    // An entry is 816 bytes and the budget 3263, so three take 2448 and a fourth makes 3264, one
    // byte too many.
    RasterCache cache(h.DataDir() / "rasters", 4 * entryBytes - 1); // three entries fit, four do not
    const std::string a = Halves("#ff0000", "#000000"), b = Halves("#00ff00", "#000000"),
                      c = Halves("#0000ff", "#000000"), d = Halves("#ffffff", "#000000");
    for (const std::string* svg : {&a, &b, &c}) {
        auto raster = SvgRaster::Rasterize(*svg, 20, 10, "entry");
        ASSERT_TRUE(raster);
        cache.Store(*svg, *raster);
    }
    const fs::path stray = cache.Folder() / "0123.raster.tmp-1-0";
    std::ofstream(stray) << "left by a process that ended mid-write";
    const auto now = fs::file_time_type::clock::now();
    // The stores happen too close together to order them reliably, so the files are dated hours
    // apart, a being the oldest.
    fs::last_write_time(cache.EntryPath(a, 20, 10), now - std::chrono::hours(3));
    fs::last_write_time(cache.EntryPath(b, 20, 10), now - std::chrono::hours(2));
    fs::last_write_time(cache.EntryPath(c, 20, 10), now - std::chrono::hours(1));
    // The hit has to renew a's place in the order; otherwise a would be the first to go.
    ASSERT_TRUE(cache.Find(a, 20, 10)) << "the oldest entry is used again";

    auto raster = SvgRaster::Rasterize(d, 20, 10, "entry");
    ASSERT_TRUE(raster);
    // Storing d passes the budget and sets off the trimming.
    cache.Store(d, *raster);
    EXPECT_TRUE(fs::exists(cache.EntryPath(a, 20, 10)));
    EXPECT_FALSE(fs::exists(cache.EntryPath(b, 20, 10)));
    // Dropping b alone would already fit the budget, yet c goes too: trimming continues to some
    // level below the budget, not just to it.
    EXPECT_FALSE(fs::exists(cache.EntryPath(c, 20, 10)));
    EXPECT_TRUE(fs::exists(cache.EntryPath(d, 20, 10)));
    EXPECT_FALSE(fs::exists(stray));
}

} // namespace
