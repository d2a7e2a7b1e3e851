// Frame times of the falling-objects game (index 3) with the catalogue's settings, headless with the
// software renderer at the window's default 540 x 960: the mean, the 99th percentile and the worst
// frame of an exam played by a perfect player, against the 16.7 ms of a 60 Hz display. A frame
// that takes longer shows a stutter, since the objects move by each frame's delta.
#include "Scripts/Client/UserInfo.h"
#include "Scripts/Define.h"
#include "Scripts/Game/Game.h"
#include "Scripts/Game/GameQuickStart.h"
#include "Scripts/Game/Game_4.h"
#include "platform/Display.h"
#include "gfx/Renderer.h"
#include "ui/UiSystem.h"
#include "testing/Harness.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

int main() {
    constexpr int WIDTH = 540, HEIGHT = 960;
    engine::Harness h({.echoLog = false, .screenWidth = WIDTH, .screenHeight = HEIGHT});
    if (!GameQuickStart::Prepare(3, GameQuickStart::DefaultCatalogueDir()) || !h.Boot(Define::SCENE_GAME)) {
        std::fprintf(stderr, "game4_frames: the game did not open\n");
        return 1;
    }
    engine::Display::SetTargetSize(WIDTH, HEIGHT);
    auto renderer = engine::Renderer::CreateSoftware(WIDTH, HEIGHT);
    if (!renderer) return 1;
    engine::UiSystem& ui = engine::UiSystem::Ensure(h.GetEngine());
    ui.AttachRenderer(renderer.get());
    h.StepFrames(30); // rasters, glyphs and uploads settle

    std::vector<double> ms;
    while (Game::self && !Game::self->IsRunEnded() && ms.size() < 60 * 90) {
        // A perfect player: the basket waits in the egg's lane, beside the stone's.
        if (auto* g = dynamic_cast<Game_4*>(Game::self->currentGame); g && !g->questionQ.empty()) {
            const Game_4::Question& q = g->questionQ.front();
            const int lane = q.code == "E" ? q.answerIndex : (q.answerIndex + 1) % g->ShownLaneCount();
            if (lane != g->currentBasketIndex) g->SetBasketPosition(lane);
        }
        const auto start = std::chrono::steady_clock::now();
        h.StepFrame();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    ui.AttachRenderer(nullptr);
    if (ms.empty()) return 1;
    double sum = 0;
    for (double m : ms) sum += m;
    std::vector<double> sorted = ms;
    std::sort(sorted.begin(), sorted.end());
    const double p99 = sorted[std::size_t(double(sorted.size() - 1) * 0.99)];
    const auto over = std::count_if(ms.begin(), ms.end(), [](double m) { return m > 1000.0 / 60; });
    std::printf("game4_frames: mean %.3f ms, p99 %.3f ms, worst %.3f ms per frame at %dx%d, software renderer; "
                "%zu frames, %ld over 16.7 ms (target: none)\n",
                sum / double(ms.size()), p99, sorted.back(), WIDTH, HEIGHT, ms.size(), long(over));
    return 0;
}
