#pragma once
// Per-engine state of a module outside the core (input, layout, collisions, audio).
//
// EngineModule<T>::Get() makes T for the running Engine on first use and keeps it in the engine's
// services, so it goes with the engine and the next Engine gets a fresh T. T's constructor takes
// the Engine and may attach stage hooks that capture `this`: the hooks are dropped before the
// services. Holders that may outlive the Engine (a component unregistering in its destructor)
// keep the weak_ptr from Weak() and never call Get() from a destructor.
// Main thread only.
#include "core/Engine.h"

#include <memory>

namespace engine {

template <class T> class EngineModule {
public:
    /// The module of the running engine, made on first use; nullptr without an engine.
    static T* Get() { return Shared().get(); }

    static std::shared_ptr<T> Shared() {
        Engine* e = Engine::CurrentOrNull();
        if (!e) return nullptr;
        if (auto existing = e->Services().FindShared<T>()) return existing;
        if (e->ShuttingDown()) return nullptr;
        return e->Services().GetSharedOr<T>([e] { return std::make_shared<T>(*e); });
    }

    /// The existing module of the running engine without making one.
    static std::shared_ptr<T> Existing() {
        Engine* e = Engine::CurrentOrNull();
        return e ? e->Services().FindShared<T>() : nullptr;
    }

    static std::weak_ptr<T> Weak() { return Shared(); }
};

} // namespace engine
