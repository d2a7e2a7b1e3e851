#include "engine/ui/Font.h"

#include "engine/core/Log.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

extern char** environ;

namespace engine {
namespace {
std::map<std::string, std::unique_ptr<Font>, std::less<>>& Cache() {
    static std::map<std::string, std::unique_ptr<Font>, std::less<>> cache;
    return cache;
}

bool Readable(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

// Runs `fc-match -f %{file} <family>` without a shell; "" on any failure.
std::string FontconfigMatch(std::string_view family) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::string fam(family);
    std::string fmt = "%{file}";
    char* argv[] = {const_cast<char*>("fc-match"), const_cast<char*>("-f"), fmt.data(), fam.data(), nullptr};
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, "fc-match", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string out;
    if (rc == 0) {
        char buf[512];
        ssize_t n;
        while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, std::size_t(n));
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) out.clear();
    }
    close(fds[0]);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

bool EnsureTtf() {
    if (TTF_WasInit()) return true;
    if (TTF_Init() != 0) {
        Log::Error(std::string("Font: SDL_ttf did not start: ") + TTF_GetError());
        return false;
    }
    return true;
}
} // namespace

std::string Font::Locate(std::string_view family) {
    if (const char* env = std::getenv("TRAIN_FONT"); env && Readable(env)) return env;
    std::string fam = family.empty() ? std::string(DEFAULT_FAMILY) : std::string(family);
    std::string matched = FontconfigMatch(fam);
    if (Readable(matched)) return matched;
    for (const char* known : {"/usr/share/fonts/truetype/wqy/wqy-microhei.ttc",
                              "/usr/share/fonts/wqy-microhei/wqy-microhei.ttc"})
        if (Readable(known)) return known;
    return {};
}

Font* Font::Get(std::string_view family) {
    if (family.empty()) family = DEFAULT_FAMILY;
    auto& cache = Cache();
    if (auto it = cache.find(family); it != cache.end()) return it->second.get();
    if (!EnsureTtf()) return nullptr;
    std::string path = Locate(family);
    if (path.empty()) {
        if (family != DEFAULT_FAMILY) return Get(DEFAULT_FAMILY);
        static bool logged = false;
        if (!logged) Log::Error("Font: no font file found; set TRAIN_FONT to a TrueType font path");
        logged = true;
        return nullptr;
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty()) {
        Log::Error("Font: cannot read " + path);
        return family != DEFAULT_FAMILY ? Get(DEFAULT_FAMILY) : nullptr;
    }
    auto font = std::unique_ptr<Font>(new Font(std::string(family), path, std::move(bytes)));
    if (!font->At(16)) {
        Log::Error("Font: " + path + " is not a usable font: " + TTF_GetError());
        return family != DEFAULT_FAMILY ? Get(DEFAULT_FAMILY) : nullptr;
    }
    Font* raw = font.get();
    cache.emplace(std::string(family), std::move(font));
    return raw;
}

Font::Font(std::string family, std::string path, std::vector<char> bytes)
    : family_(std::move(family)), path_(std::move(path)), bytes_(std::move(bytes)) {}

Font::~Font() {
    if (!TTF_WasInit()) return;
    for (auto& [key, f] : fonts_) TTF_CloseFont(f);
}

TTF_Font* Font::At(int pixelSize, bool bold, bool italic) {
    pixelSize = std::clamp(pixelSize, MIN_SIZE, MAX_SIZE);
    auto key = std::make_tuple(pixelSize, bold, italic);
    if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
    SDL_RWops* rw = SDL_RWFromConstMem(bytes_.data(), int(bytes_.size()));
    TTF_Font* f = rw ? TTF_OpenFontIndexRW(rw, 1, pixelSize, 0) : nullptr;
    if (!f) return nullptr;
    TTF_SetFontStyle(f, (bold ? TTF_STYLE_BOLD : 0) | (italic ? TTF_STYLE_ITALIC : 0));
    TTF_SetFontKerning(f, 0);
    TTF_SetFontHinting(f, TTF_HINTING_LIGHT);
    fonts_[key] = f;
    return f;
}

Font::LineMetrics Font::Metrics(int pixelSize) {
    TTF_Font* f = At(pixelSize);
    if (!f) return {pixelSize, 0, pixelSize};
    return {TTF_FontAscent(f), TTF_FontDescent(f), TTF_FontLineSkip(f)};
}

Font::GlyphMetrics Font::Glyph(char32_t cp, int pixelSize, bool bold, bool italic) {
    pixelSize = std::clamp(pixelSize, MIN_SIZE, MAX_SIZE);
    auto key = std::make_tuple(cp, pixelSize, bold, italic);
    if (auto it = glyphs_.find(key); it != glyphs_.end()) return it->second;
    GlyphMetrics g;
    if (TTF_Font* f = At(pixelSize, bold, italic)) {
        int minx, maxx, miny, maxy, adv;
        g.provided = TTF_GlyphIsProvided32(f, Uint32(cp)) != 0;
        if (TTF_GlyphMetrics32(f, Uint32(cp), &minx, &maxx, &miny, &maxy, &adv) == 0) g.advance = adv;
    }
    glyphs_[key] = g;
    return g;
}

} // namespace engine
