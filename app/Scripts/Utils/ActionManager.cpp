#include "Scripts/Utils/ActionManager.h"

#include "anim/Animation.h"
#include "core/Clock.h"
#include "core/Engine.h"
#include "core/Log.h"
#include "core/Random.h"

#include <exception>
#include <vector>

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

/// Lives in a piece's routine frame: however the frame ends (finished, stopped by handle, by key,
/// by its owner's destruction), the piece is forgotten with it.
class ActionManager::WorkScope {
public:
    WorkScope(ActionManager* manager, std::uint64_t token) : manager_(manager->self_), token_(token) {}
    WorkScope(const WorkScope&) = delete;
    WorkScope& operator=(const WorkScope&) = delete;
    ~WorkScope() {
        if (auto manager = manager_.lock()) (*manager)->EndWork(token_, keepRegistration);
    }

    /// A finished keyed repeat process stays registered under its key.
    bool keepRegistration = false;

private:
    std::weak_ptr<ActionManager*> manager_;
    std::uint64_t token_;
};

ActionManager::ActionManager() : self_(std::make_shared<ActionManager*>(this)) {}

ActionManager::~ActionManager() {
    self_.reset();
    // Owned pieces run under their owners' keys: they must not outlive the manager they call.
    std::vector<engine::RoutineHandle> pending;
    for (const auto& [token, work] : works_) pending.push_back(work.handle);
    for (engine::RoutineHandle handle : pending) StopRoutine(handle);
}

// [SECTION] back actions

ActionManager::Action ActionManager::Create(Action action) {
    return [this, action = std::move(action)] {
        if (action) action();
        Pop();
    };
}

void ActionManager::Push(Action action) { backStack.Push(std::move(action)); }

ActionManager::Action ActionManager::Pop() { return backStack.Pop(); }

void ActionManager::SetBegin(Action action) { backStack.SetBegin(std::move(action)); }

void ActionManager::Back() { backStack.Back(); }

std::size_t ActionManager::BackHandlerCount() const { return backStack.Count(); }

// [SECTION] pieces of work

engine::RoutineHandle ActionManager::StartWork(std::uint64_t token, const ActionOwner& owner, Work work,
                                               engine::Routine routine) {
    engine::Engine* engine = engine::Engine::CurrentOrNull();
    if (!engine || internalDestroyed) return StartRoutine(std::move(routine)); // logs and drops it
    work.owner = owner.Key();
    works_[token] = std::move(work);
    const void* key = owner.IsNone() ? static_cast<const void*>(this) : owner.Key();
    const engine::RoutineHandle handle = engine->Routines().Start(key, std::move(routine));
    auto it = works_.find(token);
    if (it == works_.end()) return {};
    if (!handle) {
        works_.erase(it);
        return {};
    }
    it->second.handle = handle;
    return handle;
}

void ActionManager::EndWork(std::uint64_t token, bool keepRegistration) {
    auto it = works_.find(token);
    if (it == works_.end()) return;
    const Work work = std::move(it->second);
    works_.erase(it);
    if (keepRegistration) return;
    switch (work.kind) {
    case WorkKind::Clip: RemoveAnimation(work.animation, token); break;
    case WorkKind::Tween: RemoveTween(work.tweenId, token); break;
    case WorkKind::Process:
        if (!work.processKey.empty()) RemoveProcess(work.processKey, token);
        break;
    case WorkKind::ValueTween: break;
    }
}

// Collects first: stopping runs the frames' scopes, which change works_.
void ActionManager::StopWorks(const std::function<bool(const Work&)>& which) {
    std::vector<engine::RoutineHandle> stopped;
    for (const auto& [token, work] : works_)
        if (which(work)) stopped.push_back(work.handle);
    for (engine::RoutineHandle handle : stopped) StopRoutine(handle);
}

void ActionManager::Stop(engine::RoutineHandle handle) {
    if (!handle) return;
    std::erase_if(processDict, [handle](const auto& entry) { return entry.second.handle == handle; });
    StopWorks([handle](const Work& work) { return work.handle == handle; });
}

void ActionManager::StopOwnedBy(ActionOwner owner) {
    StopWorks([key = owner.Key()](const Work& work) { return work.owner == key; });
}

// Unregisters, then stops (a stopped routine may call back in).
template <class Key> void ActionManager::StopRegistered(std::map<Key, Registration>& table, const Key& key) {
    auto it = table.find(key);
    if (it == table.end()) return;
    const engine::RoutineHandle handle = it->second.handle;
    table.erase(it);
    StopRoutine(handle);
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
    auto it = animationDict.find(animation);
    if (it == animationDict.end() || it->second.routine.token != token) return false;
    animationDict.erase(it);
    return true;
}

void ActionManager::PlayAnimation(engine::Animation* animation, const std::string& clipName, Action callback,
                                  float callbackDelaySecond) {
    PlayAnimation(ActionOwner{}, animation, clipName, std::move(callback), callbackDelaySecond);
}

void ActionManager::PlayAnimation(ActionOwner owner, engine::Animation* animation, const std::string& clip,
                                  Action callback, float callbackDelaySecond) {
    if (!animation || owner.IsGone()) return;
    StopAnimation(animation, false, "");
    animation->Play(clip);
    const engine::NodeRef node(animation->GetNode());
    const std::uint64_t token = NewToken();
    const engine::RoutineHandle handle =
        StartWork(token, owner, Work::Clip(animation),
                  PlayAnimationRoutine(token, node, animation, std::move(callback), callbackDelaySecond));
    if (handle) animationDict[animation] = {{handle, token}, node};
}

engine::Routine ActionManager::PlayAnimationRoutine(std::uint64_t token, engine::NodeRef node,
                                                    engine::Animation* animation, Action callback,
                                                    float callbackDelaySecond) {
    WorkScope scope(this, token);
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
    DelayPlayAnimation(ActionOwner{}, delaySecond, animation, clipName, std::move(callback), callbackDelaySecond);
}

void ActionManager::DelayPlayAnimation(ActionOwner owner, float delaySecond, engine::Animation* animation,
                                       const std::string& clip, Action callback, float callbackDelaySecond) {
    if (!animation || owner.IsGone()) return;
    if (delaySecond <= 0) {
        PlayAnimation(owner, animation, clip, std::move(callback), callbackDelaySecond);
        return;
    }
    StopAnimation(animation, false, "");
    const engine::NodeRef node(animation->GetNode());
    const std::uint64_t token = NewToken();
    const engine::RoutineHandle handle =
        StartWork(token, owner, Work::Clip(animation),
                  DelayPlayAnimationRoutine(token, owner, delaySecond, node, animation, clip, std::move(callback),
                                            callbackDelaySecond));
    if (handle) animationDict[animation] = {{handle, token}, node};
}

engine::Routine ActionManager::DelayPlayAnimationRoutine(std::uint64_t token, ActionOwner owner, float delaySecond,
                                                         engine::NodeRef node, engine::Animation* animation,
                                                         std::string clipName, Action callback,
                                                         float callbackDelaySecond) {
    WorkScope scope(this, token);
    co_await engine::WaitSeconds{delaySecond};
    if (!RemoveAnimation(animation, token) || !AnimationAlive(node, animation)) co_return;
    PlayAnimation(owner, animation, clipName, std::move(callback), callbackDelaySecond);
}

void ActionManager::StopAnimation(engine::Animation* animation, bool isReset, const std::string& clipName) {
    if (!animation) return;
    auto it = animationDict.find(animation);
    if (it != animationDict.end()) {
        const engine::RoutineHandle handle = it->second.routine.handle;
        animationDict.erase(it);
        StopRoutine(handle);
        animation->Stop();
    }
    if (isReset) animation->Sample(clipName, 0.f);
}

void ActionManager::StopAllAnimation() {
    std::map<const engine::Animation*, AnimationRegistration> stopped;
    stopped.swap(animationDict);
    for (auto& [animation, registration] : stopped) StopRoutine(registration.routine.handle);
}

// [SECTION] node tweens

bool ActionManager::RemoveTween(engine::NodeId id, std::uint64_t token) {
    auto it = tweenDict.find(id);
    if (it == tweenDict.end() || it->second.token != token) return false;
    tweenDict.erase(it);
    return true;
}

engine::RoutineHandle ActionManager::StartTween(ActionOwner owner, engine::Node* obj, engine::Vec3 target,
                                                float amount, Action callback, TweenRoutine routine) {
    if (!obj || owner.IsGone()) return {};
    const engine::NodeId id = obj->Id();
    StopTween(id);
    const std::uint64_t token = NewToken();
    const engine::RoutineHandle handle =
        StartWork(token, owner, Work::Tween(id),
                  (this->*routine)(token, engine::NodeRef(obj), target, amount, std::move(callback)));
    // A tween that finished inside its starting call has nothing left to stop.
    if (handle) tweenDict[id] = {handle, token};
    return handle;
}

engine::RoutineHandle ActionManager::MoveOverSpeed(engine::Node* obj, engine::Vec3 target, float speed,
                                                   Action callback) {
    return MoveOverSpeed(ActionOwner{}, obj, target, speed, std::move(callback));
}

engine::RoutineHandle ActionManager::MoveOverSpeed(ActionOwner owner, engine::Node* obj, engine::Vec3 target,
                                                   float speed, Action callback) {
    return StartTween(owner, obj, target, speed, std::move(callback), &ActionManager::MoveOverSpeedRoutine);
}

engine::Routine ActionManager::MoveOverSpeedRoutine(std::uint64_t token, engine::NodeRef obj, engine::Vec3 target,
                                                    float speed, Action callback) {
    WorkScope scope(this, token);
    for (;;) {
        engine::Node* node = obj.Get();
        if (!node) co_return;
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
    return MoveOverSeconds(ActionOwner{}, obj, target, seconds, std::move(callback));
}

engine::RoutineHandle ActionManager::MoveOverSeconds(ActionOwner owner, engine::Node* obj, engine::Vec3 target,
                                                     float seconds, Action callback) {
    return StartTween(owner, obj, target, seconds, std::move(callback), &ActionManager::MoveOverSecondsRoutine);
}

engine::Routine ActionManager::MoveOverSecondsRoutine(std::uint64_t token, engine::NodeRef obj,
                                                      engine::Vec3 target, float seconds, Action callback) {
    WorkScope scope(this, token);
    float i = 0;
    while (i < 1) {
        engine::Node* node = obj.Get();
        if (!node) co_return;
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
    return ScaleOverSeconds(ActionOwner{}, obj, target, seconds, std::move(callback));
}

engine::RoutineHandle ActionManager::ScaleOverSeconds(ActionOwner owner, engine::Node* obj, engine::Vec3 target,
                                                      float seconds, Action callback) {
    return StartTween(owner, obj, target, seconds, std::move(callback), &ActionManager::ScaleOverSecondsRoutine);
}

engine::Routine ActionManager::ScaleOverSecondsRoutine(std::uint64_t token, engine::NodeRef obj,
                                                       engine::Vec3 target, float seconds, Action callback) {
    WorkScope scope(this, token);
    float elapsed = 0;
    while (elapsed < seconds) {
        engine::Node* node = obj.Get();
        if (!node) co_return;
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

void ActionManager::StopTween(engine::NodeId id) { StopRegistered(tweenDict, id); }

void ActionManager::StopAllTween() {
    std::map<engine::NodeId, Registration> stopped;
    stopped.swap(tweenDict);
    for (auto& [id, registration] : stopped) StopRoutine(registration.handle);
}

// [SECTION] value tweens

engine::RoutineHandle ActionManager::StartValueTween(ActionOwner owner,
                                                     const std::function<engine::Routine(std::uint64_t)>& make) {
    if (owner.IsGone()) return {};
    const std::uint64_t token = NewToken();
    return StartWork(token, owner, Work::Of(WorkKind::ValueTween), make(token));
}

engine::RoutineHandle ActionManager::Lerp(float start, float end, float seconds, ValueCallback callback) {
    return Lerp(ActionOwner{}, start, end, seconds, std::move(callback));
}

engine::RoutineHandle ActionManager::Lerp(ActionOwner owner, float start, float end, float seconds,
                                          ValueCallback callback) {
    return StartValueTween(owner, [&](std::uint64_t token) {
        return LerpRoutine(token, start, end, seconds, std::move(callback));
    });
}

engine::Routine ActionManager::LerpRoutine(std::uint64_t token, float start, float end, float seconds,
                                           ValueCallback callback) {
    WorkScope scope(this, token);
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

engine::RoutineHandle ActionManager::MoveTowards(float start, float end, float speed, ValueCallback callback) {
    return MoveTowards(ActionOwner{}, start, end, speed, std::move(callback));
}

engine::RoutineHandle ActionManager::MoveTowards(ActionOwner owner, float start, float end, float speed,
                                                 ValueCallback callback) {
    return StartValueTween(owner, [&](std::uint64_t token) {
        return MoveTowardsRoutine(token, start, end, speed, std::move(callback));
    });
}

engine::Routine ActionManager::MoveTowardsRoutine(std::uint64_t token, float start, float end, float speed,
                                                  ValueCallback callback) {
    WorkScope scope(this, token);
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
    return VectorMoveTowards(ActionOwner{}, current, target, speed, std::move(callback));
}

engine::RoutineHandle ActionManager::VectorMoveTowards(ActionOwner owner, engine::Vec3 current,
                                                       engine::Vec3 target, float speed, VectorCallback callback) {
    return StartValueTween(owner, [&](std::uint64_t token) {
        return VectorMoveTowardsRoutine(token, current, target, speed, std::move(callback));
    });
}

engine::Routine ActionManager::VectorMoveTowardsRoutine(std::uint64_t token, engine::Vec3 current,
                                                        engine::Vec3 target, float speed, VectorCallback callback) {
    WorkScope scope(this, token);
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

// [SECTION] processes

bool ActionManager::RemoveProcess(const std::string& key, std::uint64_t token) {
    auto it = processDict.find(key);
    if (it == processDict.end() || it->second.token != token) return false;
    processDict.erase(it);
    return true;
}

std::string ActionManager::ClaimKey(std::string key) {
    if (key.empty()) return engine::Uuid::NewText();
    StopProcess(key);
    return key;
}

engine::RoutineHandle ActionManager::StartDelayProcess(float delaySecond, Action callback, std::string key) {
    return StartDelay(ActionOwner{}, delaySecond, std::move(callback), std::move(key));
}

engine::RoutineHandle ActionManager::StartDelayProcess(ActionOwner owner, float delaySecond, Action callback) {
    return StartDelay(owner, delaySecond, std::move(callback), "");
}

engine::RoutineHandle ActionManager::StartDelay(ActionOwner owner, float delaySecond, Action callback,
                                                std::string key) {
    if (owner.IsGone()) return {};
    if (owner.IsNone()) key = ClaimKey(std::move(key));
    const std::uint64_t token = NewToken();
    const engine::RoutineHandle handle =
        StartWork(token, owner, Work::Process(key),
                  DelayProcessRoutine(token, delaySecond, std::move(callback), key));
    if (handle && !key.empty()) processDict[key] = {handle, token};
    return handle;
}

engine::Routine ActionManager::DelayProcessRoutine(std::uint64_t token, float delaySecond, Action callback,
                                                   std::string key) {
    WorkScope scope(this, token);
    co_await engine::WaitSeconds{delaySecond};
    if (!key.empty() && !RemoveProcess(key, token)) co_return;
    if (!callback) co_return;
    const std::string name = key.empty() ? "An owned delay process" : "Delay process '" + key + "'";
    try {
        callback();
    } catch (const std::exception& e) {
        engine::Log::Warning("[ActionManager] " + name + " failed: " + e.what());
    } catch (...) {
        engine::Log::Warning("[ActionManager] " + name + " failed.");
    }
}

engine::RoutineHandle ActionManager::StartRepeatProcess(float repeatSecond, float maxSecond,
                                                        ValueCallback callback, std::string key) {
    return StartRepeat(ActionOwner{}, repeatSecond, maxSecond, std::move(callback), std::move(key));
}

engine::RoutineHandle ActionManager::StartRepeatProcess(ActionOwner owner, float repeatSecond, float maxSecond,
                                                        ValueCallback callback) {
    return StartRepeat(owner, repeatSecond, maxSecond, std::move(callback), "");
}

engine::RoutineHandle ActionManager::StartRepeat(ActionOwner owner, float repeatSecond, float maxSecond,
                                                 ValueCallback callback, std::string key) {
    if (owner.IsGone()) return {};
    const bool keyed = owner.IsNone();
    if (keyed) key = ClaimKey(std::move(key));
    const std::uint64_t token = NewToken();
    const engine::RoutineHandle handle =
        StartWork(token, owner, Work::Process(key),
                  RepeatProcessRoutine(token, repeatSecond, maxSecond, std::move(callback), keyed));
    // Registered even when it ended within this call: a finished keyed process stays until stopped.
    if (keyed) processDict[key] = {handle, token};
    return handle;
}

engine::Routine ActionManager::RepeatProcessRoutine(std::uint64_t token, float repeatSecond, float maxSecond,
                                                    ValueCallback callback, bool keepKey) {
    WorkScope scope(this, token);
    float s = 0;
    for (;;) {
        if (maxSecond >= 0 && s >= maxSecond) {
            scope.keepRegistration = keepKey;
            if (callback) callback(s, true);
            co_return;
        }
        s += repeatSecond;
        if (callback) callback(s, false);
        co_await engine::WaitSeconds{repeatSecond};
    }
}

void ActionManager::StopProcess(const std::string& key) { StopRegistered(processDict, key); }

void ActionManager::StopAllProcess() {
    std::map<std::string, Registration> stopped;
    stopped.swap(processDict);
    for (auto& [key, registration] : stopped) StopRoutine(registration.handle);
    StopWorks([](const Work& work) { return work.kind == WorkKind::Process; });
}

bool ActionManager::HasProcess(const std::string& key) const { return processDict.count(key) > 0; }
