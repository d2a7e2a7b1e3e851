#include "Scripts/Game/ReactionClock.h"

#include "core/Clock.h"
#include "core/Engine.h"
#include "input/Input.h"
#include "input/InputSystem.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

/// Event time of the latest touch that began, ended or was cancelled in this frame.
std::optional<double> LatestTouchEventTime() {
    std::optional<double> latest;
    const int count = engine::Input::TouchCount();
    for (int i = 0; i < count; ++i) {
        const engine::Touch t = engine::Input::GetTouch(i);
        if (t.phase != engine::TouchPhase::Began && t.phase != engine::TouchPhase::Ended &&
            t.phase != engine::TouchPhase::Canceled)
            continue;
        if (!latest || t.time > *latest) latest = t.time;
    }
    return latest;
}

} // namespace

ReactionClock::ReactionClock() : state_(std::make_shared<State>()) {
    engine::Engine* engine = engine::Engine::CurrentOrNull();
    if (!engine) return;
    // The input module records each frame's present time in its end-of-frame hook; made first,
    // its hook runs before this one.
    engine::InputSystem::Get();
    std::weak_ptr<State> weak = state_;
    hookToken_ = engine->AddStageHook(engine::Stage::EndOfFrame, [weak] {
        auto s = weak.lock();
        if (!s || !s->startPending) return;
        if (engine::Input::PresentedFrame() != s->startFrame) return;
        s->start = engine::Input::FramePresentTime();
        s->startPending = false;
    });
}

ReactionClock::~ReactionClock() {
    if (hookToken_ == 0) return;
    if (engine::Engine* engine = engine::Engine::CurrentOrNull()) engine->RemoveStageHook(hookToken_);
}

void ReactionClock::MarkQuestionStart() {
    state_->start = engine::Time::time();
    engine::Engine* engine = engine::Engine::CurrentOrNull();
    // Between frames, the next frame is the first to show the question.
    const bool inFrame = engine && engine->InFrame();
    state_->startFrame = engine::Time::frameCount() + (inFrame ? 0 : 1);
    state_->startPending = hookToken_ != 0;
}

double ReactionClock::QuestionStart() const { return state_->start; }

void ReactionClock::MarkResponse(double eventTime) {
    state_->response = eventTime;
    state_->responseFrame = engine::Time::frameCount();
    state_->hasResponse = true;
}

double ReactionClock::Now() const {
    if (state_->hasResponse && state_->responseFrame == engine::Time::frameCount()) return state_->response;
    if (auto touch = LatestTouchEventTime()) return *touch;
    return engine::Time::time();
}

int ReactionClock::ElapsedMilliseconds() const {
    const double ms = (Now() - QuestionStart()) * 1000.0;
    // A hair below a whole millisecond is that millisecond: float seconds are not exact.
    return std::max(0, static_cast<int>(std::floor(ms + 1e-6)));
}
