// Precision of the measured reaction times of a game run at 60 frames per second.
//
// Game 1 runs headless; for each question a swipe is injected whose release event happens a known
// time after the frame that first showed the arrow (uniform in 250..900 ms, not frame-aligned).
// The driver prints the error of the recorded "reaction_ms" against that time (mean and maximum),
// beside what a frame-quantised measurement (frame of the release minus frame of the arrow) would
// record. Target: below 1 ms.
#include "Scripts/Client/UserInfo.h"
#include "Scripts/Game/Game.h"
#include "Scripts/Game/Game_1.h"
#include "Scripts/Utils/Singleton.h"
#include "Scripts/Utils/SystemManager.h"
#include "core/Random.h"
#include "input/InputSystem.h"
#include "testing/Harness.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr int QUESTIONS = 300;
constexpr float FRAME = 1.f / 60.f;

struct Errors {
    double sum = 0, max = 0;
    int n = 0;
    void Add(double e) {
        e = std::fabs(e);
        sum += e;
        max = std::max(max, e);
        ++n;
    }
};

} // namespace

int main() {
    engine::Harness harness({.frameSeconds = FRAME, .echoLog = false});
    GameData data;
    data.index = 0;
    data.caption = "Game 1";
    data.second = 3600;
    SystemManager::Instance()->SetGameData(data);
    UserInfo::Instance()->Room().GameIndexs() = {0};
    if (!harness.Boot("Game") || !harness.StepUntil([] { return Game::self && Game::self->currentGame; }, 10)) {
        std::fprintf(stderr, "the Game screen did not open\n");
        return 1;
    }
    Game* game = Game::self;
    auto* g1 = dynamic_cast<Game_1*>(game->currentGame);
    auto* input = engine::InputSystem::Get();
    engine::Clock& clock = harness.GetEngine().GetClock();
    engine::Rng rng(2024);
    Errors measured, quantised;

    double shownAt = clock.GameTime(); // the first arrow's frame
    double shownFrameTime = shownAt;
    for (int q = 0; q < QUESTIONS; ++q) {
        const double reaction = rng.Range(0.25f, 0.9f);
        const double releaseAt = shownAt + reaction;
        const double pressAt = releaseAt - 0.12;
        auto d = Game_1::Direction(g1->currentDirection);
        if (g1->currentColor == 1) d = Game_1::Opposite(d);
        const engine::Vec2 from{540, 900};
        const engine::Vec2 to = from + engine::Vec2{d == Game_1::gDefine::Left    ? -300.f
                                                    : d == Game_1::gDefine::Right ? 300.f
                                                                                  : 0.f,
                                                    d == Game_1::gDefine::Down ? -300.f
                                                    : d == Game_1::gDefine::Up ? 300.f
                                                                               : 0.f};
        // Events are queued once their moment has passed, as a device delivers them.
        while (clock.GameTime() + FRAME < pressAt) harness.StepFrame();
        input->QueueTouch(0, engine::InputSystem::TouchEvent::Down, from, pressAt);
        while (clock.GameTime() + FRAME < releaseAt) harness.StepFrame();
        input->QueueTouch(0, engine::InputSystem::TouchEvent::Up, to, releaseAt);
        const int saved = game->GetAnswerSize();
        harness.StepFrame();
        if (game->GetAnswerSize() != saved + 1) {
            std::fprintf(stderr, "question %d was not saved\n", q);
            return 1;
        }
        const double handledAt = clock.GameTime();
        const int ms = game->answerJSONs.back()["reaction_ms"].get<int>();
        measured.Add(reaction * 1000 - ms);
        quantised.Add(reaction * 1000 - std::floor((handledAt - shownFrameTime) * 1000));
        shownAt = game->QuestionStartTime();
        shownFrameTime = handledAt;
    }
    std::printf("reaction_ms error at 60 fps over %d responses: mean %.4f ms, max %.4f ms (target < 1 ms; whole "
                "milliseconds are recorded)\n",
                measured.n, measured.sum / measured.n, measured.max);
    std::printf("frame-quantised measurement for comparison:   mean %.4f ms, max %.4f ms\n",
                quantised.sum / quantised.n, quantised.max);
    return measured.max < 1.0 ? 0 : 1;
}
