#pragma once
// One instance per running engine of a manager component.
//
//   class SystemManager : public Singleton<SystemManager> { ENGINE_COMPONENT(SystemManager) ... };
//   SystemManager::Instance()->GetInt("practise_menu", 1);
//
// Instance() takes an existing T from the loaded scenes (and persistent nodes), or creates a
// persistent node "(singleton) " + type name carrying a new T. Destroying the instance marks
// the application as quitting: from then on Instance() returns nullptr. The instance and the
// quitting flag live in the engine's services, so a new Engine starts without either.
// Creation happens on the main thread only; from another thread Instance() returns the instance
// already made, or nullptr.
#include "core/Component.h"
#include "core/Engine.h"
#include "core/Log.h"
#include "scene/SceneManager.h"

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

/// The log lines every Singleton<T> shares.
class SingletonBase {
protected:
    static void LogCreated(std::string_view typeName, std::string_view nodeName);
    static void LogQuitting(std::string_view typeName);
    static void LogDuplicate();
    static void LogReused(std::string_view nodeName);
    static void LogNotOnMainThread(std::string_view typeName);
    static void LogNoEngine(std::string_view typeName);
};

template <class T> class Singleton : public engine::Component, public SingletonBase {
public:
    static T* Instance();
    /// Set when the running engine's instance is destroyed; Instance() then refuses to create another.
    static bool ApplicationIsQuitting();

protected:
    Singleton() = default;
    ~Singleton() override;

private:
    /// One engine's instance of T and its quitting flag.
    struct InstanceState {
        T* _instance = nullptr;
        bool applicationIsQuitting = false;
    };

    static std::shared_ptr<InstanceState> InstanceStateOf(engine::Engine& engine, bool make);
    static T* Create(engine::Engine& engine, const std::shared_ptr<InstanceState>& state);
    void Adopt(const std::shared_ptr<InstanceState>& state);

    /// Guards creation; worker threads read the instance too.
    inline static std::recursive_mutex _lock;
    std::weak_ptr<InstanceState> instanceState_; ///< set while this component is the instance
};

template <class T>
std::shared_ptr<typename Singleton<T>::InstanceState> Singleton<T>::InstanceStateOf(engine::Engine& engine, bool make) {
    if (!make) return engine.Services().template FindShared<InstanceState>();
    return engine.Services().template GetSharedOr<InstanceState>([] { return std::make_shared<InstanceState>(); });
}

template <class T> T* Singleton<T>::Instance() {
    std::lock_guard lock(_lock);
    engine::Engine* engine = engine::Engine::CurrentOrNull();
    if (!engine) {
        LogNoEngine(T::TYPE_NAME);
        return nullptr;
    }
    const bool onMainThread = engine::Log::IsMainThread();
    std::shared_ptr<InstanceState> state = InstanceStateOf(*engine, onMainThread);
    if (state && state->applicationIsQuitting) {
        LogQuitting(T::TYPE_NAME);
        return nullptr;
    }
    if (state && state->_instance) return state->_instance;
    if (!onMainThread) {
        LogNotOnMainThread(T::TYPE_NAME);
        return nullptr;
    }
    if (engine->ShuttingDown()) {
        LogQuitting(T::TYPE_NAME);
        return nullptr;
    }
    const std::vector<T*> found = engine->Scenes().template FindAll<T>(true);
    if (!found.empty()) {
        T* taken = found.front();
        taken->Adopt(state);
        if (found.size() > 1) {
            LogDuplicate();
            return taken;
        }
        LogReused(taken->GetNode() ? taken->GetNode()->Name() : std::string());
        return taken;
    }
    return Create(*engine, state);
}

template <class T> void Singleton<T>::Adopt(const std::shared_ptr<InstanceState>& state) {
    state->_instance = static_cast<T*>(this);
    instanceState_ = state;
}

template <class T> T* Singleton<T>::Create(engine::Engine& engine, const std::shared_ptr<InstanceState>& state) {
    const std::string name = "(singleton) " + std::string(T::TYPE_NAME);
    auto node = std::make_unique<engine::Node>(name);
    // Published before the node enters the tree, so a T whose hooks ask for Instance() gets itself.
    T* made = node->template AddComponent<T>();
    made->Adopt(state);
    engine.Scenes().DontDestroyOnLoad(std::move(node));
    LogCreated(T::TYPE_NAME, name);
    return made;
}

template <class T> Singleton<T>::~Singleton() {
    std::lock_guard lock(_lock);
    if (auto state = instanceState_.lock(); state && state->_instance == this) {
        state->_instance = nullptr;
        state->applicationIsQuitting = true;
    }
}

template <class T> bool Singleton<T>::ApplicationIsQuitting() {
    std::lock_guard lock(_lock);
    engine::Engine* engine = engine::Engine::CurrentOrNull();
    std::shared_ptr<InstanceState> state = engine ? InstanceStateOf(*engine, false) : nullptr;
    return state && state->applicationIsQuitting;
}
