// Mean time of one frame of the gallery scene at 1080 x 1920 with the software renderer,
// headless: the whole frame (update, layout, drawing every scene and the overlay).
#include "platform/Display.h"
#include "gfx/Renderer.h"
#include "ui/UiSystem.h"
#include "testing/Harness.h"

#include <chrono>
#include <cstdio>

int main() {
    engine::Harness h({.echoLog = false});
    if (!h.LoadScene("Gallery")) {
        std::fprintf(stderr, "render_gallery: the Gallery scene did not load\n");
        return 1;
    }
    engine::Display::SetTargetSize(1080, 1920);
    auto renderer = engine::Renderer::CreateSoftware(1080, 1920);
    if (!renderer) return 1;
    engine::UiSystem& ui = engine::UiSystem::Ensure(h.GetEngine());
    ui.AttachRenderer(renderer.get());
    h.StepFrames(30); // rasters, glyphs and uploads settle

    const int frames = 300;
    auto start = std::chrono::steady_clock::now();
    h.StepFrames(frames);
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / frames;
    ui.AttachRenderer(nullptr);
    std::printf("render_gallery: %.3f ms per frame at 1080x1920, software renderer (%d frames; target < 8 ms)\n", ms,
                frames);
    return 0;
}
