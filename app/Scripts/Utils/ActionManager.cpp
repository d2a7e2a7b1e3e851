/*
 * Keeps a stack of back actions and runs delayed and repeating callbacks as routines. A start call
 * draws a token, then StartWork records the piece in works_ under that token and hands the routine
 * to the engine. The process routines open with a WorkScope, so both finishing and being stopped
 * lead to EndWork, which drops the works_ entry and the matching registration. Processes without
 * an owner are also listed in processDict by key, where the token tells a piece's own registration
 * from that of a successor under the same key.
 */
#include "Scripts/Utils/ActionManager.h"

#include "core/Engine.h"
#include "core/Log.h"
#include "core/Random.h"

#include <exception>
#include <vector>

// The back actions, the bookkeeping of pending pieces, and the processes. Animations:
// ActionAnimations.cpp; node and value tweens: ActionTweens.cpp.

ENGINE_REGISTER_COMPONENT(ActionManager)

ActionManager::ActionManager() : self_(std::make_shared<ActionManager*>(this)) {}

ActionManager::~ActionManager() {
    // Released first, so the scopes of the routines stopped below can no longer lock it and skip
    // EndWork on a manager that is being torn down.
    self_.reset();
    // Owned pieces run under their owners' keys: they must not outlive the manager they call.
    std::vector<engine::RoutineHandle> pending;
    for (const auto& [token, work] : works_) pending.push_back(work.handle);
    for (engine::RoutineHandle handle : pending) StopRoutine(handle);
}

// [SECTION] back actions

ActionManager::Action ActionManager::Create(Action action) {
    // Pop takes whatever is on top once `action` has returned, so an action that pushes an entry
    // of its own loses that entry here. The popped action is dropped without being run.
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
    // Recorded before the start because the first step runs inside Start: a routine that ends
    // there must find its entry for EndWork to erase.
    works_[token] = std::move(work);
    // Ownerless work runs under the manager's address, but its Work.owner stays null, which is
    // what StopOwnedBy compares for an empty owner.
    const void* key = owner.IsNone() ? static_cast<const void*>(this) : owner.Key();
    const engine::RoutineHandle handle = engine->Routines().Start(key, std::move(routine));
    // Looked up again since the first step may have changed works_. A missing entry means the
    // piece has already ended, so the caller gets a null handle.
    auto it = works_.find(token);
    if (it == works_.end()) return {};
    // The entry is still there although nothing is running, so no scope will remove it later.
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
    // Moved out before the erase, because the kind and key are still needed to find the
    // registration.
    const Work work = std::move(it->second);
    works_.erase(it);
    if (keepRegistration) return;
    switch (work.kind) {
        // The token goes along so that a newer piece registered for the same animation, node or
        // key keeps its registration when the older one ends.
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
    // A null handle would match pieces still inside their first step, whose handle is not stored
    // yet, and keyed repeat processes that ended within their starting call.
    if (!handle) return;
    // Needed for a finished keyed repeat process: it has no works_ entry left, so stopping works
    // alone would leave its key registered.
    std::erase_if(processDict, [handle](const auto& entry) { return entry.second.handle == handle; });
    StopWorks([handle](const Work& work) { return work.handle == handle; });
}

void ActionManager::StopOwnedBy(ActionOwner owner) {
    StopWorks([key = owner.Key()](const Work& work) { return work.owner == key; });
}

// The tween table's stop lives in ActionTweens.cpp.
template void ActionManager::StopRegistered(std::map<engine::NodeId, Registration>&, const engine::NodeId&);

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

engine::RoutineHandle ActionManager::StartDelayProcess(ActionOwner owner, float delaySecond, Action callback) {
    return StartDelay(owner, delaySecond, std::move(callback), "");
}

engine::RoutineHandle ActionManager::StartDelay(ActionOwner owner, float delaySecond, Action callback,
                                                std::string key) {
    if (owner.IsGone()) return {};
    // Only ownerless work claims a key. This comes before the start, so the process being replaced
    // is stopped before the new one takes its first step.
    if (owner.IsNone()) key = ClaimKey(std::move(key));
    const std::uint64_t token = NewToken();
    const engine::RoutineHandle handle =
        StartWork(token, owner, Work::Process(key), DelayProcessRoutine(token, delaySecond, std::move(callback), key));
    if (handle && !key.empty()) processDict[key] = {handle, token};
    return handle;
}

engine::Routine ActionManager::DelayProcessRoutine(std::uint64_t token, float delaySecond, Action callback,
                                                   std::string key) {
    WorkScope scope(this, token);
    co_await engine::WaitSeconds{delaySecond};
    // Unregistered before the callback, so the callback can start a new process under the same
    // key. Failure means the key was removed or taken over, and then the callback must not run.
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
        // With repeatSecond 1 and maxSecond 3 the calls are (1, false) at once, (2, false) and (3,
        // false) a second apart, then (3, true) after one more second. With 2 and 3 the last value
        // overshoots: (4, true). A maxSecond of 0 gives just (0, true).
        if (maxSecond >= 0 && s >= maxSecond) {
            // Set only on this natural end. A process stopped earlier leaves it false, so EndWork
            // removes its key.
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
    // Swapped out because each stop can reach RemoveProcess, which would erase from the map being
    // walked.
    stopped.swap(processDict);
    for (auto& [key, registration] : stopped) StopRoutine(registration.handle);
    // The second pass reaches owned processes, which have no entry in processDict.
    StopWorks([](const Work& work) { return work.kind == WorkKind::Process; });
}

// Still true for a finished keyed repeat process, but already false while a delay process runs its
// callback.
bool ActionManager::HasProcess(const std::string& key) const { return processDict.count(key) > 0; }
