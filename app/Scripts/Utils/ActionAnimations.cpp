#include "Scripts/Utils/ActionManager.h"

#include "anim/Animation.h"

// Animation clips with a completion callback, now or after a delay.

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
    while (AnimationAlive(node, animation) && animation->IsPlaying()) co_await engine::NextFrame{};
    if (callbackDelaySecond > 0) co_await engine::WaitSeconds{callbackDelaySecond};
    const bool alive = AnimationAlive(node, animation);
    RemoveAnimation(animation, token);
    if (alive && callback) callback();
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
