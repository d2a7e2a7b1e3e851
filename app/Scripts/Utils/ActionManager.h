#pragma once
// Deferred and stacked behaviour in one place: the back-action stack, animation clips with a
// completion callback, position and scale tweens (at most one per node), value tweens, and
// delayed or repeating processes.
//
// Every timed piece is a routine: its first step runs inside the call that starts it; later
// steps run once per frame (frame delta) or after a wait on the game clock. Each piece has an
// owner (ActionOwner): the forms without one are the manager's own work (processes by string
// key); the owner-first forms belong to a component or node and stop, callbacks unrun, when that
// owner is destroyed (from its Destroy() call on), or through StopOwnedBy. Work started for an
// owner that is already gone does nothing. A stopped piece never runs its callback, and its
// registration goes with it however it was stopped.
//
// The forms without an owner are the owner-first forms with none (ActionOwner{}).
// Main thread only, like everything it drives: no locks.
#include "Scripts/Utils/ActionOwner.h"
#include "Scripts/Utils/BackStack.h"
#include "Scripts/Utils/Singleton.h"
#include "core/Math.h"
#include "core/Node.h"
#include "core/Routine.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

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

    ActionManager();
    ~ActionManager() override;
    /// The instance, or nullptr (without a warning) once the app quits.
    static ActionManager* Available() { return ApplicationIsQuitting() ? nullptr : Instance(); }

    // [SECTION] back actions (kept by backStack)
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

    BackStack backStack;
    /// Back key handling on (backStack's flag).
    bool& backEnable = backStack.backEnable;

    // [SECTION] animations (one wait per animation, whoever started it)
    /// Plays `clipName` ("" = the default clip) and runs `callback` one frame or more later, once
    /// the clip stopped playing and `callbackDelaySecond` (game seconds) passed. Replaces any wait
    /// registered for `animation`; that one's callback never runs. Nothing when `animation` is null.
    void PlayAnimation(engine::Animation* animation, const std::string& clipName, Action callback = {},
                       float callbackDelaySecond = 0) {
        PlayAnimation(ActionOwner{}, animation, clipName, std::move(callback), callbackDelaySecond);
    }
    void PlayAnimation(ActionOwner owner, engine::Animation* animation, const std::string& clip, Action callback = {},
                       float callbackDelaySecond = 0);
    /// PlayAnimation after `delaySecond` game seconds (at once when <= 0).
    void DelayPlayAnimation(float delaySecond, engine::Animation* animation, const std::string& clipName,
                            Action callback = {}, float callbackDelaySecond = 0) {
        DelayPlayAnimation(ActionOwner{}, delaySecond, animation, clipName, std::move(callback), callbackDelaySecond);
    }
    void DelayPlayAnimation(ActionOwner owner, float delaySecond, engine::Animation* animation, const std::string& clip,
                            Action callback = {}, float callbackDelaySecond = 0);
    /// Cancels the wait registered for `animation` and stops the clip (only when one was registered);
    /// with `isReset`, samples `clipName` ("" = default) at time 0.
    void StopAnimation(engine::Animation* animation, bool isReset, const std::string& clipName);
    /// Cancels every animation wait; the clips keep playing.
    void StopAllAnimation();

    // [SECTION] node tweens (world position or local scale; one per node, keyed by its id)
    /// Moves at `speed` canvas units per second. A node already within 0.001 of `target` is set there
    /// inside this call and its callback does not run.
    engine::RoutineHandle MoveOverSpeed(engine::Node* obj, engine::Vec3 target, float speed, Action callback = {}) {
        return MoveOverSpeed(ActionOwner{}, obj, target, speed, std::move(callback));
    }
    engine::RoutineHandle MoveOverSpeed(ActionOwner owner, engine::Node* obj, engine::Vec3 target, float speed,
                                        Action callback = {});
    /// Eases out to `target`, arriving exactly after `seconds`.
    engine::RoutineHandle MoveOverSeconds(engine::Node* obj, engine::Vec3 target, float seconds, Action callback = {}) {
        return MoveOverSeconds(ActionOwner{}, obj, target, seconds, std::move(callback));
    }
    engine::RoutineHandle MoveOverSeconds(ActionOwner owner, engine::Node* obj, engine::Vec3 target, float seconds,
                                          Action callback = {});
    engine::RoutineHandle ScaleOverSeconds(engine::Node* obj, engine::Vec3 target, float seconds,
                                           Action callback = {}) {
        return ScaleOverSeconds(ActionOwner{}, obj, target, seconds, std::move(callback));
    }
    engine::RoutineHandle ScaleOverSeconds(ActionOwner owner, engine::Node* obj, engine::Vec3 target, float seconds,
                                           Action callback = {});
    /// Stops the node's tween; its callback never runs.
    void StopTween(engine::NodeId id);
    void StopAllTween();

    // [SECTION] value tweens (not registered by key; stop them with Stop(handle))
    /// Eases from `start` to `end` over `seconds`; the last call is (end, true).
    engine::RoutineHandle Lerp(float start, float end, float seconds, ValueCallback callback) {
        return Lerp(ActionOwner{}, start, end, seconds, std::move(callback));
    }
    engine::RoutineHandle Lerp(ActionOwner owner, float start, float end, float seconds, ValueCallback callback);
    /// Moves at `speed` per second; the last call is (end, true).
    engine::RoutineHandle MoveTowards(float start, float end, float speed, ValueCallback callback) {
        return MoveTowards(ActionOwner{}, start, end, speed, std::move(callback));
    }
    engine::RoutineHandle MoveTowards(ActionOwner owner, float start, float end, float speed, ValueCallback callback);
    /// Moves at `speed` per second; the final point is reported twice.
    engine::RoutineHandle VectorMoveTowards(engine::Vec3 current, engine::Vec3 target, float speed,
                                            VectorCallback callback) {
        return VectorMoveTowards(ActionOwner{}, current, target, speed, std::move(callback));
    }
    engine::RoutineHandle VectorMoveTowards(ActionOwner owner, engine::Vec3 current, engine::Vec3 target, float speed,
                                            VectorCallback callback);

    // [SECTION] processes (manager-owned ones by key: "" = a fresh unique key, a used key replaces
    // its process; owned ones have no key)
    /// Runs `callback` after `delaySecond` game seconds. An exception from it is caught and logged
    /// as a warning.
    engine::RoutineHandle StartDelayProcess(float delaySecond, Action callback, std::string key = "") {
        return StartDelay(ActionOwner{}, delaySecond, std::move(callback), std::move(key));
    }
    engine::RoutineHandle StartDelayProcess(ActionOwner owner, float delaySecond, Action callback);
    /// Calls (s, false) at once with s = repeatSecond, then every `repeatSecond` with s growing by
    /// it, and (s, true) once s reached `maxSecond` (negative: until stopped). A key stays
    /// registered after the end, until stopped or replaced.
    engine::RoutineHandle StartRepeatProcess(float repeatSecond, float maxSecond, ValueCallback callback,
                                             std::string key = "") {
        return StartRepeat(ActionOwner{}, repeatSecond, maxSecond, std::move(callback), std::move(key));
    }
    engine::RoutineHandle StartRepeatProcess(ActionOwner owner, float repeatSecond, float maxSecond,
                                             ValueCallback callback);
    /// Stops the process under `key`; its callback never runs.
    void StopProcess(const std::string& key);
    /// Stops every process, keyed or owned.
    void StopAllProcess();
    bool HasProcess(const std::string& key) const;

    // [SECTION] any work
    /// Stops a piece this manager started (any kind, any owner) and unregisters it; its callback
    /// never runs. Other handles are ignored.
    void Stop(engine::RoutineHandle handle);
    /// Stops every pending clip wait, delay, tween, value tween and process of `owner` (none: the
    /// manager's own work); their callbacks never run.
    void StopOwnedBy(ActionOwner owner);
    /// Pieces started and not yet finished or stopped.
    std::size_t PendingCount() const { return works_.size(); }

private:
    enum class WorkKind { Clip, Tween, ValueTween, Process };
    /// A pending piece. Its routine's frame holds a WorkScope, which removes the piece (and its
    /// table registration) when the routine ends or is stopped by any means.
    struct Work {
        engine::RoutineHandle handle;
        const void* owner = nullptr; ///< ActionOwner key; nullptr = the manager's own
        WorkKind kind = WorkKind::ValueTween;
        const engine::Animation* animation = nullptr; ///< Clip
        engine::NodeId tweenId = 0;                   ///< Tween
        std::string processKey;                       ///< keyed Process

        static Work Of(WorkKind kind) {
            Work work;
            work.kind = kind;
            return work;
        }
        static Work Clip(const engine::Animation* animation) {
            Work work = Of(WorkKind::Clip);
            work.animation = animation;
            return work;
        }
        static Work Tween(engine::NodeId id) {
            Work work = Of(WorkKind::Tween);
            work.tweenId = id;
            return work;
        }
        static Work Process(std::string key) {
            Work work = Of(WorkKind::Process);
            work.processKey = std::move(key);
            return work;
        }
    };
    /// Lives in a piece's routine frame: however the frame ends (finished, stopped by handle, by key,
    /// by its owner's destruction), the piece is forgotten with it.
    class WorkScope {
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
    struct Registration {
        engine::RoutineHandle handle;
        std::uint64_t token = 0;
    };
    struct AnimationRegistration {
        Registration routine;
        engine::NodeRef node;
    };

    std::uint64_t NewToken() { return ++lastToken_; }
    /// Starts `routine` under the owner's key (the manager's for none) as piece `token`; a null
    /// handle when it finished (or was stopped) within its first step.
    engine::RoutineHandle StartWork(std::uint64_t token, const ActionOwner& owner, Work work, engine::Routine routine);
    /// Called by a WorkScope: forgets the piece, and its registration unless `keepRegistration`.
    void EndWork(std::uint64_t token, bool keepRegistration);
    void StopWorks(const std::function<bool(const Work&)>& which);
    static bool AnimationAlive(engine::NodeRef node, const engine::Animation* animation);

    /// Removes the registration when it still carries `token`; returns whether it did.
    bool RemoveAnimation(const engine::Animation* animation, std::uint64_t token);
    bool RemoveTween(engine::NodeId id, std::uint64_t token);
    bool RemoveProcess(const std::string& key, std::uint64_t token);
    template <class Key> void StopRegistered(std::map<Key, Registration>& table, const Key& key);

    /// Starts the node tween `make` returns, in place of any tween `obj` has.
    engine::RoutineHandle
    StartTween(ActionOwner owner, engine::Node* obj,
               const std::function<engine::Routine(std::uint64_t token, engine::NodeRef obj)>& make);
    engine::RoutineHandle StartValueTween(ActionOwner owner,
                                          const std::function<engine::Routine(std::uint64_t token)>& make);
    engine::RoutineHandle StartDelay(ActionOwner owner, float delaySecond, Action callback, std::string key);
    engine::RoutineHandle StartRepeat(ActionOwner owner, float repeatSecond, float maxSecond, ValueCallback callback,
                                      std::string key);
    std::string ClaimKey(std::string key);

    engine::Routine PlayAnimationRoutine(std::uint64_t token, engine::NodeRef node, engine::Animation* animation,
                                         Action callback, float callbackDelaySecond);
    engine::Routine DelayPlayAnimationRoutine(std::uint64_t token, ActionOwner owner, float delaySecond,
                                              engine::NodeRef node, engine::Animation* animation, std::string clipName,
                                              Action callback, float callbackDelaySecond);
    engine::Routine MoveOverSpeedRoutine(std::uint64_t token, engine::NodeRef obj, engine::Vec3 target, float speed,
                                         Action callback);
    /// What a node tween over seconds changes.
    enum class TweenedProperty { WorldPosition, LocalScale };
    engine::Routine OverSecondsRoutine(std::uint64_t token, engine::NodeRef obj, TweenedProperty property,
                                       engine::Vec3 target, float seconds, Action callback);
    engine::Routine LerpRoutine(std::uint64_t token, float start, float end, float seconds, ValueCallback callback);
    engine::Routine MoveTowardsRoutine(std::uint64_t token, float start, float end, float speed,
                                       ValueCallback callback);
    engine::Routine VectorMoveTowardsRoutine(std::uint64_t token, engine::Vec3 current, engine::Vec3 target,
                                             float speed, VectorCallback callback);
    engine::Routine DelayProcessRoutine(std::uint64_t token, float delaySecond, Action callback, std::string key);
    engine::Routine RepeatProcessRoutine(std::uint64_t token, float repeatSecond, float maxSecond,
                                         ValueCallback callback, bool keepKey);

    std::map<const engine::Animation*, AnimationRegistration> animationDict;
    std::map<engine::NodeId, Registration> tweenDict;
    std::map<std::string, Registration> processDict;
    std::map<std::uint64_t, Work> works_;
    std::uint64_t lastToken_ = 0;
    /// Lets a routine frame destroyed after this manager (stopped while on the stack) know it is gone.
    std::shared_ptr<ActionManager*> self_;
};

// Unregisters, then stops (a stopped routine may call back in).
template <class Key> void ActionManager::StopRegistered(std::map<Key, Registration>& table, const Key& key) {
    auto it = table.find(key);
    if (it == table.end()) return;
    const engine::RoutineHandle handle = it->second.handle;
    table.erase(it);
    StopRoutine(handle);
}
