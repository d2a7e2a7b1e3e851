#pragma once
// One instance per process of a manager component.
//
//   class SystemManager : public Singleton<SystemManager> { ENGINE_COMPONENT(SystemManager) ... };
//   SystemManager::Instance()->GetInt("practise_menu", 1);
//
// Instance() takes an existing T from the loaded scenes (and persistent nodes), or creates a
// persistent node "(singleton) " + type name carrying a new T. Destroying the instance marks
// the application as quitting: from then on Instance() returns nullptr. Creation happens on the
// main thread only; from another thread Instance() returns the instance already made, or nullptr.
#include "core/Component.h"
#include "core/Engine.h"
#include "core/Log.h"
#include "scene/SceneManager.h"

#include <functional>
#include <mutex>
#include <string>
#include <string_view>

/// Process-wide bookkeeping shared by every Singleton<T>.
class SingletonBase {
public:
    /// Forgets every instance and clears every quitting flag, so that a test may start a fresh
    /// engine. A live instance node is destroyed first.
    static void ResetAllForTests();

protected:
    static void RegisterReset(std::function<void()> reset);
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
    /// Forgets this type's instance (destroying a live one) and clears its quitting flag.
    static void ResetForTests();
    /// Set when the instance is destroyed; Instance() then refuses to create another.
    static bool ApplicationIsQuitting();

protected:
    Singleton() = default;
    ~Singleton() override;

private:
    static T* Create(engine::Engine& engine);
    static void EnsureResetRegistered();

    inline static T* _instance = nullptr;
    inline static std::recursive_mutex _lock;
    inline static bool applicationIsQuitting = false;
};

template <class T> T* Singleton<T>::Instance() {
    EnsureResetRegistered();
    std::lock_guard lock(_lock);
    if (applicationIsQuitting) {
        LogQuitting(T::TYPE_NAME);
        return nullptr;
    }
    if (_instance) return _instance;
    if (!engine::Log::IsMainThread()) {
        LogNotOnMainThread(T::TYPE_NAME);
        return nullptr;
    }
    engine::Engine* engine = engine::Engine::CurrentOrNull();
    if (!engine) {
        LogNoEngine(T::TYPE_NAME);
        return nullptr;
    }
    const std::vector<T*> found = engine->Scenes().template FindAll<T>(true);
    if (!found.empty()) {
        _instance = found.front();
        if (found.size() > 1) {
            LogDuplicate();
            return _instance;
        }
        LogReused(_instance->GetNode() ? _instance->GetNode()->Name() : std::string());
        return _instance;
    }
    return Create(*engine);
}

template <class T> T* Singleton<T>::Create(engine::Engine& engine) {
    const std::string name = "(singleton) " + std::string(T::TYPE_NAME);
    auto node = std::make_unique<engine::Node>(name);
    // Published before the node enters the tree, so a T whose hooks ask for Instance() gets itself.
    _instance = node->template AddComponent<T>();
    engine.Scenes().DontDestroyOnLoad(std::move(node));
    LogCreated(T::TYPE_NAME, name);
    return _instance;
}

template <class T> Singleton<T>::~Singleton() {
    std::lock_guard lock(_lock);
    if (_instance == this) {
        _instance = nullptr;
        applicationIsQuitting = true;
    }
}

template <class T> bool Singleton<T>::ApplicationIsQuitting() {
    std::lock_guard lock(_lock);
    return applicationIsQuitting;
}

template <class T> void Singleton<T>::ResetForTests() {
    std::lock_guard lock(_lock);
    if (_instance && _instance->GetNode()) _instance->GetNode()->DestroyNow();
    _instance = nullptr;
    applicationIsQuitting = false;
}

template <class T> void Singleton<T>::EnsureResetRegistered() {
    static const bool registered = (RegisterReset([] { Singleton<T>::ResetForTests(); }), true);
    (void)registered;
}
