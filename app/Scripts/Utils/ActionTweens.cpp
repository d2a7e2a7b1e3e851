/*
 * Changes node positions, node scales and plain values a little each frame until they reach a
 * target. The public calls wrap the making of their routine in a lambda, so StartTween or
 * StartValueTween can first turn away a gone owner and draw the token. StartTween also stops the
 * node's previous tween and registers the new one in tweenDict by node id. Value tweens are found
 * only through works_, by handle or owner.
 */
#include "Scripts/Utils/ActionManager.h"

#include "core/Clock.h"

// Position and scale tweens of nodes (one per node) and value tweens.

namespace {

constexpr float ARRIVED_DISTANCE = 0.001f;
// Compared with a squared length, so it stands for a distance of 0.00001.
constexpr float VECTOR_ARRIVED_SQR_DISTANCE = 1e-10f;

// Steps at most `maxDistance` along the line and lands on `target` without overshooting. From (0,
// 0, 0) towards (3, 4, 0) with a step of 1, the distance is 5 and the factor 0.2, giving (0.6,
// 0.8, 0).
engine::Vec3 MoveTowardsPoint(engine::Vec3 current, engine::Vec3 target, float maxDistance) {
    const engine::Vec3 delta = target - current;
    const float distance = delta.Length();
    // The zero test matters when `maxDistance` is negative: two equal points would otherwise
    // divide by zero.
    if (distance <= maxDistance || distance == 0.f) return target;
    return current + delta * (maxDistance / distance);
}

// The clamp makes a fraction above 1, as after a long frame, land on `to` instead of beyond it.
engine::Vec3 Toward(engine::Vec3 from, engine::Vec3 to, float fraction) {
    return from + (to - from) * engine::Clamp01(fraction);
}

/// Progress of one frame over `seconds`; a duration of zero or less completes at once.
float FrameProgress(float seconds) { return seconds > 0.f ? engine::Time::deltaTime() / seconds : 1.f; }

/// The fraction of a tween over `seconds`, frame by frame. Stepping first, each frame takes the
/// fraction reached at its end (a tween over no time still takes one frame); otherwise the
/// fraction reached before it, and a tween over no time ends without a frame.
class TweenProgress {
public:
    TweenProgress(float seconds, bool stepFirst) : seconds_(seconds), stepFirst_(stepFirst) {}
    bool Running() const { return stepFirst_ ? fraction_ < 1 : elapsed_ < seconds_; }
    // Over 1 second in frames of 0.25, stepping first yields 0.25, 0.5, 0.75 and 1; otherwise 0,
    // 0.25, 0.5 and 0.75. Call it only while Running() holds: in the second mode that keeps
    // `seconds_` above zero for the division.
    float Next() {
        if (stepFirst_) return fraction_ += FrameProgress(seconds_);
        const float fraction = elapsed_ / seconds_;
        elapsed_ += engine::Time::deltaTime();
        return fraction;
    }

private:
    float seconds_;
    bool stepFirst_;
    float fraction_ = 0;
    float elapsed_ = 0;
};

} // namespace

// [SECTION] node tweens

bool ActionManager::RemoveTween(engine::NodeId id, std::uint64_t token) {
    auto it = tweenDict.find(id);
    // False when the tween was stopped, replaced or not registered yet; a successor's entry stays
    // untouched.
    if (it == tweenDict.end() || it->second.token != token) return false;
    tweenDict.erase(it);
    return true;
}

engine::RoutineHandle
ActionManager::StartTween(ActionOwner owner, engine::Node* obj,
                          const std::function<engine::Routine(std::uint64_t token, engine::NodeRef obj)>& make) {
    if (!obj || owner.IsGone()) return {};
    const engine::NodeId id = obj->Id();
    // The old tween stops before the new one's first step, which runs inside StartWork, so two
    // tweens do not write to the same node.
    StopTween(id);
    const std::uint64_t token = NewToken();
    const engine::RoutineHandle handle = StartWork(token, owner, Work::Tween(id), make(token, engine::NodeRef(obj)));
    // A tween that finished inside its starting call has nothing left to stop.
    if (handle) tweenDict[id] = {handle, token};
    return handle;
}

engine::RoutineHandle ActionManager::MoveOverSpeed(ActionOwner owner, engine::Node* obj, engine::Vec3 target,
                                                   float speed, Action callback) {
    // Capturing by reference works because StartTween calls the lambda before it returns. The
    // callback is moved out, so the lambda may run only once.
    return StartTween(owner, obj, [&](std::uint64_t token, engine::NodeRef node) {
        return MoveOverSpeedRoutine(token, node, target, speed, std::move(callback));
    });
}

engine::Routine ActionManager::MoveOverSpeedRoutine(std::uint64_t token, engine::NodeRef obj, engine::Vec3 target,
                                                    float speed, Action callback) {
    WorkScope scope(this, token);
    for (;;) {
        // Looked up afresh each frame, as the node can be destroyed during the wait. The tween
        // then ends without its callback.
        engine::Node* node = obj.Get();
        if (!node) co_return;
        const engine::Vec3 position = node->WorldPosition();
        // Arrival is noticed one frame after the step that reaches the target: 10 units at 3 per
        // frame go 3, 6, 9, 10, and the fifth pass ends the loop. `speed` must be above zero for
        // that to happen.
        if ((target - position).Length() <= ARRIVED_DISTANCE) {
            node->SetWorldPosition(target);
            break;
        }
        node->SetWorldPosition(MoveTowardsPoint(position, target, speed * engine::Time::deltaTime()));
        co_await engine::NextFrame{};
    }
    // A node that is already there gets here inside the starting call, before StartTween has
    // registered the tween, so RemoveTween fails and the callback is skipped.
    if (RemoveTween(obj.id, token) && callback) callback();
}

engine::RoutineHandle ActionManager::MoveOverSeconds(ActionOwner owner, engine::Node* obj, engine::Vec3 target,
                                                     float seconds, Action callback) {
    return StartTween(owner, obj, [&](std::uint64_t token, engine::NodeRef node) {
        return OverSecondsRoutine(token, node, TweenedProperty::WorldPosition, target, seconds, std::move(callback));
    });
}

engine::RoutineHandle ActionManager::ScaleOverSeconds(ActionOwner owner, engine::Node* obj, engine::Vec3 target,
                                                      float seconds, Action callback) {
    return StartTween(owner, obj, [&](std::uint64_t token, engine::NodeRef node) {
        return OverSecondsRoutine(token, node, TweenedProperty::LocalScale, target, seconds, std::move(callback));
    });
}

engine::Routine ActionManager::OverSecondsRoutine(std::uint64_t token, engine::NodeRef obj, TweenedProperty property,
                                                  engine::Vec3 target, float seconds, Action callback) {
    WorkScope scope(this, token);
    const bool position = property == TweenedProperty::WorldPosition;
    auto get = [position](engine::Node& node) { return position ? node.WorldPosition() : node.Rect().localScale; };
    auto set = [position](engine::Node& node, engine::Vec3 value) {
        if (position) node.SetWorldPosition(value);
        else node.Rect().localScale = value;
    };
    // A move takes each frame's fraction after stepping it, a scale before.
    TweenProgress progress(seconds, position);
    while (progress.Running()) {
        engine::Node* node = obj.Get();
        if (!node) co_return;
        // The fraction applies to what is left from the current value, not from the start, and
        // that makes the easing. A move from 0 to 100 over four equal frames goes 25, 62.5,
        // 90.625, 100. A scale starts with fraction 0, so it stays put in its first frame and is
        // at 90.625 when the loop ends.
        const float fraction = progress.Next();
        set(*node, Toward(get(*node), target, fraction));
        co_await engine::NextFrame{};
    }
    engine::Node* node = obj.Get();
    // Done before the callback, so that one may start another tween on the node. The result is
    // ignored, unlike in MoveOverSpeedRoutine: a scale over zero seconds gets here before it is
    // registered and must still set its target and run its callback.
    RemoveTween(obj.id, token);
    if (!node) co_return;
    set(*node, target);
    if (callback) callback();
}

void ActionManager::StopTween(engine::NodeId id) { StopRegistered(tweenDict, id); }

void ActionManager::StopAllTween() {
    std::map<engine::NodeId, Registration> stopped;
    // The stops reach RemoveTween through EndWork, so the handles are walked in a separate map
    // that it does not touch.
    stopped.swap(tweenDict);
    for (auto& [id, registration] : stopped) StopRoutine(registration.handle);
}

// [SECTION] value tweens

engine::RoutineHandle ActionManager::StartValueTween(ActionOwner owner,
                                                     const std::function<engine::Routine(std::uint64_t)>& make) {
    if (owner.IsGone()) return {};
    const std::uint64_t token = NewToken();
    // Null when the tween ended in its first step, as MoveTowards does when `start` equals `end`;
    // the final callback has then already run.
    return StartWork(token, owner, Work::Of(WorkKind::ValueTween), make(token));
}

engine::RoutineHandle ActionManager::Lerp(ActionOwner owner, float start, float end, float seconds,
                                          ValueCallback callback) {
    return StartValueTween(
        owner, [&](std::uint64_t token) { return LerpRoutine(token, start, end, seconds, std::move(callback)); });
}

engine::Routine ActionManager::LerpRoutine(std::uint64_t token, float start, float end, float seconds,
                                           ValueCallback callback) {
    WorkScope scope(this, token);
    float i = 0;
    float v = start;
    for (;;) {
        // Tested before stepping, so the end is reported a frame after `i` reaches 1. From 0 to 10
        // over two equal frames the calls are (5, false), (10, false), (10, true). A duration of
        // zero still gives (end, false) first and (end, true) a frame later.
        if (i >= 1) {
            if (callback) callback(end, true);
            co_return;
        }
        i += FrameProgress(seconds);
        // Starts from the last value rather than from `start`, so the steps ease out as in
        // OverSecondsRoutine.
        v = v + (end - v) * engine::Clamp01(i);
        if (callback) callback(v, false);
        co_await engine::NextFrame{};
    }
}

engine::RoutineHandle ActionManager::MoveTowards(ActionOwner owner, float start, float end, float speed,
                                                 ValueCallback callback) {
    return StartValueTween(
        owner, [&](std::uint64_t token) { return MoveTowardsRoutine(token, start, end, speed, std::move(callback)); });
}

engine::Routine ActionManager::MoveTowardsRoutine(std::uint64_t token, float start, float end, float speed,
                                                  ValueCallback callback) {
    WorkScope scope(this, token);
    float v = start;
    for (;;) {
        // The exact comparison relies on engine::MoveTowards returning `end` itself on its last
        // step. A `speed` of zero keeps the piece pending until it is stopped.
        if (v == end) {
            if (callback) callback(end, true);
            co_return;
        }
        v = engine::MoveTowards(v, end, speed * engine::Time::deltaTime());
        if (callback) callback(v, false);
        co_await engine::NextFrame{};
    }
}

engine::RoutineHandle ActionManager::VectorMoveTowards(ActionOwner owner, engine::Vec3 current, engine::Vec3 target,
                                                       float speed, VectorCallback callback) {
    return StartValueTween(owner, [&](std::uint64_t token) {
        return VectorMoveTowardsRoutine(token, current, target, speed, std::move(callback));
    });
}

engine::Routine ActionManager::VectorMoveTowardsRoutine(std::uint64_t token, engine::Vec3 current, engine::Vec3 target,
                                                        float speed, VectorCallback callback) {
    WorkScope scope(this, token);
    engine::Vec3 c = current;
    for (;;) {
        // The step that lands on the target reports it once, and this check reports it again a
        // frame later. A start already this close is reported once, as it is, inside the starting
        // call.
        if ((target - c).SqrLength() < VECTOR_ARRIVED_SQR_DISTANCE) {
            if (callback) callback(c);
            co_return;
        }
        c = MoveTowardsPoint(c, target, speed * engine::Time::deltaTime());
        if (callback) callback(c);
        co_await engine::NextFrame{};
    }
}
