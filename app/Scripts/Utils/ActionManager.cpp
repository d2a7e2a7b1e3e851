#include "Scripts/Utils/ActionManager.h"

#include "engine/anim/Animation.h"
#include "engine/core/Clock.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"

#include <exception>

ENGINE_REGISTER_COMPONENT(ActionManager)

namespace {

constexpr float ARRIVED_DISTANCE = 0.001f;
constexpr float VECTOR_ARRIVED_SQR_DISTANCE = 1e-10f;

engine::Vec3 MoveTowardsPoint(engine::Vec3 current, engine::Vec3 target, float maxDistance) {
    const engine::Vec3 delta = target - current;
    const float distance = delta.Length();
    if (distance <= maxDistance || distance == 0.f) return target;
    return current + delta * (maxDistance / distance);
}

engine::Vec3 Toward(engine::Vec3 from, engine::Vec3 to, float fraction) {
    return from + (to - from) * engine::Clamp01(fraction);
}

/// Progress of one frame over `seconds`; a duration of zero or less completes at once.
float FrameProgress(float seconds) {
    return seconds > 0.f ? engine::Time::deltaTime() / seconds : 1.f;
}

} // namespace

// [SECTION] back actions

ActionManager::Action ActionManager::Create(Action action) {
    return [this, action = std::move(action)] {
        if (action) action();
        Pop();
    };
}

void ActionManager::Push(Action action) {
    std::lock_guard lock(backLock_);
    backHandlerS.push_back(std::move(action));
}

ActionManager::Action ActionManager::Pop() {
    static const Action doNothing = [] {};
    std::lock_guard lock(backLock_);
    if (backHandlerS.empty()) return doNothing;
    Action top = std::move(backHandlerS.back());
    backHandlerS.pop_back();
    return top;
}

void ActionManager::SetBegin(Action action) {
    std::lock_guard lock(backLock_);
    backHandlerS.clear();
    backHandlerS.push_back(std::move(action));
}

void ActionManager::Back() {
    Action top;
    {
        std::lock_guard lock(backLock_);
        if (!backEnable || backHandlerS.empty()) return;
        top = backHandlerS.back();
    }
    if (top) top();
}

std::size_t ActionManager::BackHandlerCount() const {
    std::lock_guard lock(backLock_);
    return backHandlerS.size();
}

// [SECTION] animations

bool ActionManager::AnimationAlive(engine::NodeRef node, const engine::Animation* animation) {
    const engine::Node* n = node.Get();
    if (!n) return false;
    for (const auto& component : n->Components())
        if (component.get() == animation) return true;
    return false;
}

bool ActionManager::RemoveAnimation(const engine::Animation* animation, std::uint64_t token) {
    std::lock_guard lock(animationLock_);
    auto it = animationDict.find(animation);
    if (it == animationDict.end() || it->second.routine.token != token) return false;
    animationDict.erase(it);
    return true;
}

void ActionManager::PlayAnimation(engine::Animation* animation, const std::string& clipName, Action callback,
                                  float callbackDelaySecond) {
    if (!animation) return;
    StopAnimation(animation, false, "");
    animation->Play(clipName);
    const engine::NodeRef node(animation->GetNode());
    const std::uint64_t token = NewToken();
    const engine::RoutineHandle handle =
        StartRoutine(PlayAnimationRoutine(node, animation, std::move(callback), callbackDelaySecond, token));
    std::lock_guard lock(animationLock_);
    animationDict[animation] = {{handle, token}, node};
}

engine::Routine ActionManager::PlayAnimationRoutine(engine::NodeRef node, engine::Animation* animation,
                                                    Action callback, float callbackDelaySecond,
                                                    std::uint64_t token) {
    co_await engine::NextFrame{};
    while (AnimationAlive(node, animation) && animation->IsPlaying())
        co_await engine::NextFrame{};
    if (callbackDelaySecond > 0) co_await engine::WaitSeconds{callbackDelaySecond};
    const bool alive = AnimationAlive(node, animation);
    RemoveAnimation(animation, token);
    if (alive && callback) callback();
}

void ActionManager::DelayPlayAnimation(float delaySecond, engine::Animation* animation,
                                       const std::string& clipName, Action callback,
                                       float callbackDelaySecond) {
    if (!animation) return;
    if (delaySecond <= 0) {
        PlayAnimation(animation, clipName, std::move(callback), callbackDelaySecond);
        return;
    }
    StopAnimation(animation, false, "");
    const engine::NodeRef node(animation->GetNode());
    const std::uint64_t token = NewToken();
    const engine::RoutineHandle handle = StartRoutine(DelayPlayAnimationRoutine(
        delaySecond, node, animation, clipName, std::move(callback), callbackDelaySecond, token));
    std::lock_guard lock(animationLock_);
    animationDict[animation] = {{handle, token}, node};
}

engine::Routine ActionManager::DelayPlayAnimationRoutine(float delaySecond, engine::NodeRef node,
                                                         engine::Animation* animation, std::string clipName,
                                                         Action callback, float callbackDelaySecond,
                                                         std::uint64_t token) {
    co_await engine::WaitSeconds{delaySecond};
    if (!RemoveAnimation(animation, token) || !AnimationAlive(node, animation)) co_return;
    PlayAnimation(animation, clipName, std::move(callback), callbackDelaySecond);
}

void ActionManager::StopAnimation(engine::Animation* animation, bool isReset, const std::string& clipName) {
    if (!animation) return;
    std::optional<Registration> stopped;
    {
        std::lock_guard lock(animationLock_);
        auto it = animationDict.find(animation);
        if (it != animationDict.end()) {
            stopped = it->second.routine;
            animationDict.erase(it);
        }
    }
    if (stopped) {
        StopRoutine(stopped->handle);
        animation->Stop();
    }
    if (isReset) animation->Sample(clipName, 0.f);
}

void ActionManager::StopAllAnimation() {
    std::map<const engine::Animation*, AnimationRegistration> stopped;
    {
        std::lock_guard lock(animationLock_);
        stopped.swap(animationDict);
    }
    for (auto& [animation, registration] : stopped)
        StopRoutine(registration.routine.handle);
}

// [SECTION] node tweens

bool ActionManager::RemoveTween(engine::NodeId id, std::uint64_t token) {
    std::lock_guard lock(tweenLock_);
    auto it = tweenDict.find(id);
    if (it == tweenDict.end() || it->second.token != token) return false;
    tweenDict.erase(it);
    return true;
}

void ActionManager::RegisterTween(engine::NodeId id, Registration registration) {
    // A tween that finished inside its starting call has nothing left to stop.
    if (!registration.handle) return;
    std::lock_guard lock(tweenLock_);
    tweenDict[id] = registration;
}

engine::RoutineHandle ActionManager::MoveOverSpeed(engine::Node* obj, engine::Vec3 target, float speed,
                                                   Action callback) {
    if (!obj) return {};
    StopTween(obj->Id());
    const std::uint64_t token = NewToken();
    const engine::RoutineHandle handle =
        StartRoutine(MoveOverSpeedRoutine(engine::NodeRef(obj), target, speed, std::move(callback), token));
    RegisterTween(obj->Id(), {handle, token});
    return handle;
}

engine::Routine ActionManager::MoveOverSpeedRoutine(engine::NodeRef obj, engine::Vec3 target, float speed,
                                                    Action callback, std::uint64_t token) {
    for (;;) {
        engine::Node* node = obj.Get();
        if (!node) {
            RemoveTween(obj.id, token);
            co_return;
        }
        const engine::Vec3 position = node->WorldPosition();
        if ((target - position).Length() <= ARRIVED_DISTANCE) {
            node->SetWorldPosition(target);
            break;
        }
        node->SetWorldPosition(MoveTowardsPoint(position, target, speed * engine::Time::deltaTime()));
        co_await engine::NextFrame{};
    }
    if (RemoveTween(obj.id, token) && callback) callback();
}

engine::RoutineHandle ActionManager::MoveOverSeconds(engine::Node* obj, engine::Vec3 target, float seconds,
                                                     Action callback) {
    if (!obj) return {};
    StopTween(obj->Id());
    const std::uint64_t token = NewToken();
    const engine::RoutineHandle handle = StartRoutine(
        MoveOverSecondsRoutine(engine::NodeRef(obj), target, seconds, std::move(callback), token));
    RegisterTween(obj->Id(), {handle, token});
    return handle;
}

engine::Routine ActionManager::MoveOverSecondsRoutine(engine::NodeRef obj, engine::Vec3 target, float seconds,
                                                      Action callback, std::uint64_t token) {
    float i = 0;
    while (i < 1) {
        engine::Node* node = obj.Get();
        if (!node) {
            RemoveTween(obj.id, token);
            co_return;
        }
        i += FrameProgress(seconds);
        node->SetWorldPosition(Toward(node->WorldPosition(), target, i));
        co_await engine::NextFrame{};
    }
    engine::Node* node = obj.Get();
    RemoveTween(obj.id, token);
    if (!node) co_return;
    node->SetWorldPosition(target);
    if (callback) callback();
}

engine::RoutineHandle ActionManager::ScaleOverSeconds(engine::Node* obj, engine::Vec3 target, float seconds,
                                                      Action callback) {
    if (!obj) return {};
    StopTween(obj->Id());
    const std::uint64_t token = NewToken();
    const engine::RoutineHandle handle = StartRoutine(
        ScaleOverSecondsRoutine(engine::NodeRef(obj), target, seconds, std::move(callback), token));
    RegisterTween(obj->Id(), {handle, token});
    return handle;
}

engine::Routine ActionManager::ScaleOverSecondsRoutine(engine::NodeRef obj, engine::Vec3 target,
                                                       float seconds, Action callback, std::uint64_t token) {
    float elapsed = 0;
    while (elapsed < seconds) {
        engine::Node* node = obj.Get();
        if (!node) {
            RemoveTween(obj.id, token);
            co_return;
        }
        engine::Vec3& scale = node->Rect().localScale;
        scale = Toward(scale, target, elapsed / seconds);
        elapsed += engine::Time::deltaTime();
        co_await engine::NextFrame{};
    }
    engine::Node* node = obj.Get();
    RemoveTween(obj.id, token);
    if (!node) co_return;
    node->Rect().localScale = target;
    if (callback) callback();
}

// Unregisters under the table's lock, then stops outside it (a stopped routine may call back in).
template <class Key>
void ActionManager::StopRegistered(std::map<Key, Registration>& table, std::mutex& lock, const Key& key) {
    std::optional<Registration> stopped;
    {
        std::lock_guard guard(lock);
        auto it = table.find(key);
        if (it == table.end()) return;
        stopped = it->second;
        table.erase(it);
    }
    StopRoutine(stopped->handle);
}

template <class Key>
void ActionManager::StopAllRegistered(std::map<Key, Registration>& table, std::mutex& lock) {
    std::map<Key, Registration> stopped;
    {
        std::lock_guard guard(lock);
        stopped.swap(table);
    }
    for (auto& entry : stopped)
        StopRoutine(entry.second.handle);
}

void ActionManager::StopTween(engine::NodeId id) { StopRegistered(tweenDict, tweenLock_, id); }

void ActionManager::StopAllTween() { StopAllRegistered(tweenDict, tweenLock_); }

// [SECTION] value tweens

engine::RoutineHandle ActionManager::Lerp(float start, float end, float seconds, ValueCallback callback) {
    return StartRoutine(LerpRoutine(start, end, seconds, std::move(callback)));
}

engine::Routine ActionManager::LerpRoutine(float start, float end, float seconds, ValueCallback callback) {
    float i = 0;
    float v = start;
    for (;;) {
        if (i >= 1) {
            if (callback) callback(end, true);
            co_return;
        }
        i += FrameProgress(seconds);
        v = v + (end - v) * engine::Clamp01(i);
        if (callback) callback(v, false);
        co_await engine::NextFrame{};
    }
}

engine::RoutineHandle ActionManager::MoveTowards(float start, float end, float speed,
                                                 ValueCallback callback) {
    return StartRoutine(MoveTowardsRoutine(start, end, speed, std::move(callback)));
}

engine::Routine ActionManager::MoveTowardsRoutine(float start, float end, float speed,
                                                  ValueCallback callback) {
    float v = start;
    for (;;) {
        if (v == end) {
            if (callback) callback(end, true);
            co_return;
        }
        v = engine::MoveTowards(v, end, speed * engine::Time::deltaTime());
        if (callback) callback(v, false);
        co_await engine::NextFrame{};
    }
}

engine::RoutineHandle ActionManager::VectorMoveTowards(engine::Vec3 current, engine::Vec3 target, float speed,
                                                       VectorCallback callback) {
    return StartRoutine(VectorMoveTowardsRoutine(current, target, speed, std::move(callback)));
}

engine::Routine ActionManager::VectorMoveTowardsRoutine(engine::Vec3 current, engine::Vec3 target,
                                                        float speed, VectorCallback callback) {
    engine::Vec3 c = current;
    for (;;) {
        if ((target - c).SqrLength() < VECTOR_ARRIVED_SQR_DISTANCE) {
            if (callback) callback(c);
            co_return;
        }
        c = MoveTowardsPoint(c, target, speed * engine::Time::deltaTime());
        if (callback) callback(c);
        co_await engine::NextFrame{};
    }
}

// [SECTION] keyed processes

bool ActionManager::RemoveProcess(const std::string& key, std::uint64_t token) {
    std::lock_guard lock(processLock_);
    auto it = processDict.find(key);
    if (it == processDict.end() || it->second.token != token) return false;
    processDict.erase(it);
    return true;
}

engine::RoutineHandle ActionManager::StartDelayProcess(float delaySecond, Action callback, std::string key) {
    if (key.empty())
        key = engine::Uuid::NewText();
    else
        StopProcess(key);
    const std::uint64_t token = NewToken();
    const engine::RoutineHandle handle =
        StartRoutine(DelayProcessRoutine(delaySecond, std::move(callback), key, token));
    std::lock_guard lock(processLock_);
    processDict[key] = {handle, token};
    return handle;
}

engine::Routine ActionManager::DelayProcessRoutine(float delaySecond, Action callback, std::string key,
                                                   std::uint64_t token) {
    co_await engine::WaitSeconds{delaySecond};
    if (!RemoveProcess(key, token) || !callback) co_return;
    try {
        callback();
    } catch (const std::exception& e) {
        engine::Log::Warning("[ActionManager] Delay process '" + key + "' failed: " + e.what());
    } catch (...) {
        engine::Log::Warning("[ActionManager] Delay process '" + key + "' failed.");
    }
}

engine::RoutineHandle ActionManager::StartRepeatProcess(float repeatSecond, float maxSecond,
                                                        ValueCallback callback, std::string key) {
    if (key.empty())
        key = engine::Uuid::NewText();
    else
        StopProcess(key);
    const std::uint64_t token = NewToken();
    const engine::RoutineHandle handle =
        StartRoutine(RepeatProcessRoutine(repeatSecond, maxSecond, std::move(callback)));
    std::lock_guard lock(processLock_);
    processDict[key] = {handle, token};
    return handle;
}

engine::Routine ActionManager::RepeatProcessRoutine(float repeatSecond, float maxSecond,
                                                    ValueCallback callback) {
    float s = 0;
    for (;;) {
        if (maxSecond >= 0 && s >= maxSecond) {
            if (callback) callback(s, true);
            co_return;
        }
        s += repeatSecond;
        if (callback) callback(s, false);
        co_await engine::WaitSeconds{repeatSecond};
    }
}

void ActionManager::StopProcess(const std::string& key) { StopRegistered(processDict, processLock_, key); }

void ActionManager::StopAllProcess() { StopAllRegistered(processDict, processLock_); }

bool ActionManager::HasProcess(const std::string& key) const {
    std::lock_guard lock(processLock_);
    return processDict.count(key) > 0;
}
