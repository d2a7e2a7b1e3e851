#pragma once
// Deferred and stacked behaviour in one place: the back-action stack, animation clips with a
// completion callback, position and scale tweens (at most one per node), value tweens, and keyed
// delayed or repeating processes.
//
// Every timed piece is a routine owned by this manager: its first step runs inside the call
// that starts it; later steps run once per frame (frame delta) or after a wait on the game clock.
// A stopped routine never runs its callback. Calls come from the main thread; each collection is
// guarded by its own lock, and callbacks run with no lock held.
#include "Scripts/Utils/Singleton.h"
#include "engine/core/Math.h"
#include "engine/core/Node.h"
#include "engine/core/Routine.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace engine {
class Animation;
}

class ActionManager : public Singleton<ActionManager> {
    ENGINE_COMPONENT(ActionManager)
public:
    using Action = std::function<void()>;
    /// (value, isEnd) of Lerp and MoveTowards; (seconds, isEnd) of a repeat process.
    using ValueCallback = std::function<void(float value, bool isEnd)>;
    using VectorCallback = std::function<void(engine::Vec3 value)>;

    // [SECTION] back actions
    /// An action that runs `action` and then Pop(): bind it to a back button and Push it.
    Action Create(Action action);
    void Push(Action action);
    /// Removes and returns the top; on an empty stack, an action that does nothing.
    Action Pop();
    /// Empties the stack and pushes `action` as its only entry.
    void SetBegin(Action action);
    /// Runs the top action without removing it, when backEnable is set and the stack is not empty.
    void Back();
    std::size_t BackHandlerCount() const;

    /// Back key handling on.
    bool backEnable = true;

    // [SECTION] animations
    /// Plays `clipName` ("" = the default clip) and runs `callback` one frame or more later, once
    /// the clip stopped playing and `callbackDelaySecond` (game seconds) passed. Replaces any wait
    /// registered for `animation`; that one's callback never runs. Nothing when `animation` is null.
    void PlayAnimation(engine::Animation* animation, const std::string& clipName, Action callback = {},
                       float callbackDelaySecond = 0);
    /// PlayAnimation after `delaySecond` game seconds (at once when <= 0).
    void DelayPlayAnimation(float delaySecond, engine::Animation* animation, const std::string& clipName,
                            Action callback = {}, float callbackDelaySecond = 0);
    /// Cancels the wait registered for `animation` and stops the clip (only when one was registered);
    /// with `isReset`, samples `clipName` ("" = default) at time 0.
    void StopAnimation(engine::Animation* animation, bool isReset, const std::string& clipName);
    /// Cancels every animation wait; the clips keep playing.
    void StopAllAnimation();

    // [SECTION] node tweens (world position or local scale; one per node, keyed by its id)
    /// Moves at `speed` canvas units per second. A node already within 0.001 of `target` is set there
    /// inside this call and its callback does not run.
    engine::RoutineHandle MoveOverSpeed(engine::Node* obj, engine::Vec3 target, float speed,
                                        Action callback = {});
    /// Eases out to `target`, arriving exactly after `seconds`.
    engine::RoutineHandle MoveOverSeconds(engine::Node* obj, engine::Vec3 target, float seconds,
                                          Action callback = {});
    engine::RoutineHandle ScaleOverSeconds(engine::Node* obj, engine::Vec3 target, float seconds,
                                           Action callback = {});
    /// Stops the node's tween; its callback never runs.
    void StopTween(engine::NodeId id);
    void StopAllTween();

    // [SECTION] value tweens (not registered; stop them with StopRoutine(handle))
    /// Eases from `start` to `end` over `seconds`; the last call is (end, true).
    engine::RoutineHandle Lerp(float start, float end, float seconds, ValueCallback callback);
    /// Moves at `speed` per second; the last call is (end, true).
    engine::RoutineHandle MoveTowards(float start, float end, float speed, ValueCallback callback);
    /// Moves at `speed` per second; the final point is reported twice.
    engine::RoutineHandle VectorMoveTowards(engine::Vec3 current, engine::Vec3 target, float speed,
                                            VectorCallback callback);

    // [SECTION] keyed processes ("" = a fresh unique key; a used key replaces its process)
    /// Runs `callback` after `delaySecond` game seconds. An exception from it is caught and logged
    /// as a warning.
    engine::RoutineHandle StartDelayProcess(float delaySecond, Action callback, std::string key = "");
    /// Calls (s, false) at once with s = repeatSecond, then every `repeatSecond` with s growing by
    /// it, and (s, true) once s reached `maxSecond` (negative: until stopped). The key stays
    /// registered after the end, until stopped or replaced.
    engine::RoutineHandle StartRepeatProcess(float repeatSecond, float maxSecond, ValueCallback callback,
                                             std::string key = "");
    /// Stops the process under `key`; its callback never runs.
    void StopProcess(const std::string& key);
    void StopAllProcess();
    bool HasProcess(const std::string& key) const;

private:
    struct Registration {
        engine::RoutineHandle handle;
        std::uint64_t token = 0;
    };
    struct AnimationRegistration {
        Registration routine;
        engine::NodeRef node;
    };

    std::uint64_t NewToken() { return ++lastToken_; }
    static bool AnimationAlive(engine::NodeRef node, const engine::Animation* animation);

    /// Removes the registration when it still carries `token`; returns whether it did.
    bool RemoveAnimation(const engine::Animation* animation, std::uint64_t token);
    bool RemoveTween(engine::NodeId id, std::uint64_t token);
    bool RemoveProcess(const std::string& key, std::uint64_t token);
    void RegisterTween(engine::NodeId id, Registration registration);
    template <class Key> void StopRegistered(std::map<Key, Registration>& table, std::mutex& lock, const Key& key);
    template <class Key> void StopAllRegistered(std::map<Key, Registration>& table, std::mutex& lock);

    engine::Routine PlayAnimationRoutine(engine::NodeRef node, engine::Animation* animation, Action callback,
                                         float callbackDelaySecond, std::uint64_t token);
    engine::Routine DelayPlayAnimationRoutine(float delaySecond, engine::NodeRef node,
                                              engine::Animation* animation, std::string clipName,
                                              Action callback, float callbackDelaySecond,
                                              std::uint64_t token);
    engine::Routine MoveOverSpeedRoutine(engine::NodeRef obj, engine::Vec3 target, float speed,
                                         Action callback, std::uint64_t token);
    engine::Routine MoveOverSecondsRoutine(engine::NodeRef obj, engine::Vec3 target, float seconds,
                                           Action callback, std::uint64_t token);
    engine::Routine ScaleOverSecondsRoutine(engine::NodeRef obj, engine::Vec3 target, float seconds,
                                            Action callback, std::uint64_t token);
    engine::Routine LerpRoutine(float start, float end, float seconds, ValueCallback callback);
    engine::Routine MoveTowardsRoutine(float start, float end, float speed, ValueCallback callback);
    engine::Routine VectorMoveTowardsRoutine(engine::Vec3 current, engine::Vec3 target, float speed,
                                             VectorCallback callback);
    engine::Routine DelayProcessRoutine(float delaySecond, Action callback, std::string key,
                                        std::uint64_t token);
    engine::Routine RepeatProcessRoutine(float repeatSecond, float maxSecond, ValueCallback callback);

    std::vector<Action> backHandlerS;
    std::map<const engine::Animation*, AnimationRegistration> animationDict;
    std::map<engine::NodeId, Registration> tweenDict;
    std::map<std::string, Registration> processDict;

    mutable std::mutex backLock_;
    mutable std::mutex animationLock_;
    mutable std::mutex tweenLock_;
    mutable std::mutex processLock_;
    std::atomic<std::uint64_t> lastToken_{0};
};
