// Mean cost of one frame of the loop without rendering: component updates, 200 running routines
// and a layout pass over a tree of 2,000 nodes. Prints the figure; target under 0.5 ms per frame.
#include "core/Component.h"
#include "core/Engine.h"
#include "core/Log.h"
#include "scene/SceneManager.h"

#include <chrono>
#include <cstdio>
#include <vector>

using namespace engine;

namespace {

constexpr int NODE_COUNT = 2000;
constexpr int ROUTINE_COUNT = 200;
constexpr int WARMUP_FRAMES = 200;
constexpr int MEASURED_FRAMES = 5000;

// A typical per-frame behaviour: a little arithmetic on its node's rect (one in ten spins).
struct Spinner : Component {
    ENGINE_COMPONENT(Spinner)
    float speed = 1;
    bool spins = false;
    void Update() override {
        auto& r = GetNode()->Rect();
        if (spins) {
            r.rotationZ += speed * Time::deltaTime();
            if (r.rotationZ > 360) r.rotationZ -= 360;
        } else {
            r.anchoredPosition.y += (r.anchoredPosition.y > 0 ? -speed : speed) * Time::deltaTime();
        }
    }
};

struct Blinker : Component {
    ENGINE_COMPONENT(Blinker)
};

Routine Blink(Node* target, float period) {
    for (;;) {
        co_await WaitSeconds{period};
        target->Rect().localScale.x = target->Rect().localScale.x > 1 ? 1.f : 1.01f;
        co_await NextFrame{};
    }
}

// 2,000 nodes: 20 panels, each with 9 rows of 10 cells and a header (depth 4 below the root).
Node* BuildTree(SceneManager& scenes, std::vector<Node*>& all) {
    auto root = std::make_unique<Node>("Canvas");
    root->Rect().anchorMin = {0, 0};
    root->Rect().anchorMax = {1, 1};
    root->Rect().sizeDelta = {0, 0};
    Node* canvas = scenes.DontDestroyOnLoad(std::move(root));
    all.push_back(canvas);
    while (static_cast<int>(all.size()) < NODE_COUNT) {
        Node* panel = canvas->CreateChild("Panel_" + std::to_string(all.size()));
        all.push_back(panel);
        Node* header = panel->CreateChild("Text_Header");
        all.push_back(header);
        for (int row = 0; row < 9 && static_cast<int>(all.size()) < NODE_COUNT; ++row) {
            Node* r = panel->CreateChild("Panel_" + std::to_string(row));
            r->Rect().anchorMin = {0, row / 9.f};
            r->Rect().anchorMax = {1, (row + 1) / 9.f};
            all.push_back(r);
            for (int col = 0; col < 10 && static_cast<int>(all.size()) < NODE_COUNT; ++col) {
                Node* cell = r->CreateChild("Button_" + std::to_string(col));
                cell->Rect().anchoredPosition = {col * 100.f - 450.f, 0};
                all.push_back(cell);
            }
        }
    }
    for (std::size_t i = 0; i < all.size(); ++i) {
        auto* s = all[i]->AddComponent<Spinner>();
        s->speed = 10 + static_cast<float>(i % 7);
        s->spins = i % 10 == 5;
    }
    return canvas;
}

} // namespace

int main() {
    Log::SetEcho(false);
    EngineDef def;
    def.clock = std::make_unique<FakeClock>(1.f / 60.f);
    def.headless = true;
    def.dataDir = std::filesystem::temp_directory_path() / "train-bench-frame-loop";
    Engine engine(std::move(def));
    engine.SetStageEnabled(Stage::Render, false);

    std::vector<Node*> nodes;
    Node* canvas = BuildTree(engine.Scenes(), nodes);
    auto* owner = canvas->AddComponent<Blinker>();
    for (int i = 0; i < ROUTINE_COUNT; ++i)
        (void)owner->StartRoutine(Blink(nodes[(i * 9) % nodes.size()], 0.05f + 0.01f * (i % 10)));

    // Layout stand-in: every node's world rect, as layout and hit testing need each frame.
    float checksum = 0;
    engine.AddStageHook(Stage::Layout, [&] {
        for (Node* n : nodes) checksum += n->WorldRect().w;
    });

    for (int i = 0; i < WARMUP_FRAMES; ++i) engine.Frame();
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < MEASURED_FRAMES; ++i) engine.Frame();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    double ms = seconds * 1000.0 / MEASURED_FRAMES;
    std::printf("frame_loop: %d nodes, %zu running routines, %d frames\n", static_cast<int>(nodes.size()),
                engine.Routines().RunningCount(), MEASURED_FRAMES);
    std::printf("frame_loop: mean %.4f ms per frame (update + routines + layout, no rendering; target < 0.5 ms)\n", ms);
    if (checksum < 0) std::printf("%f\n", checksum);
    return 0;
}
