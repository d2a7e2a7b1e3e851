/*
 * Renders the engine's current UI into a temporary software renderer and hands back the pixels, or
 * writes them as PNG. SaveScreenshot builds on CaptureFrame, which changes the global display size
 * while it draws.
 */
#include "testing/Screenshot.h"

#include "core/Log.h"
#include "core/Screen.h"
#include "platform/Display.h"
#include "gfx/Renderer.h"
#include "ui/UiSystem.h"
#include "gfx/Texture.h"

#include <SDL2/SDL.h>

#include <fstream>

namespace engine {

std::shared_ptr<Texture> CaptureFrame(Engine& engine, int width, int height) {
    int oldW = Screen::PixelWidth(), oldH = Screen::PixelHeight();
    Display::SetTargetSize(width, height);
    std::shared_ptr<Texture> out;
    if (auto renderer = Renderer::CreateSoftware(width, height)) {
        UiSystem::Ensure(engine).RenderTo(*renderer);
        out = Texture::FromSurface(renderer->ReadPixels({0, 0, width, height}));
    }
    // Restored even when no renderer could be created, so the app's layout size is unchanged
    // afterwards.
    Display::SetTargetSize(oldW, oldH);
    return out;
}

bool SaveScreenshot(Engine& engine, const std::filesystem::path& file, int width, int height) {
    auto frame = CaptureFrame(engine, width, height);
    if (!frame) return false;
    auto png = frame->ToPng();
    // A folder error is not checked here; it shows up as a failed write below.
    std::error_code ec;
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    if (png.empty() || !out) {
        Log::Error("Screenshot: cannot write " + file.string());
        return false;
    }
    return true;
}

} // namespace engine
