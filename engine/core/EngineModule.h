#pragma once
// Per-engine state of a module outside the core (input, layout, collisions, audio).
//
// EngineModule<T>::Get() makes T for the running Engine on first use. T's constructor takes the
// Engine and attaches its stage hooks through Attach(), which keeps T alive inside the hooks: when
// the Engine goes away (and with it its hooks), T goes too, so the next Engine gets a fresh T.
// Holders that may outlive the Engine (a component unregistering in its destructor) keep the
// weak_ptr from Weak() and never call Get() from a destructor.
// Main thread only.
#include "core/Engine.h"

#include <memory>

namespace engine {

template <class T> class EngineModule {
public:
    /// The module of the running engine, made on first use; nullptr without an engine.
    static T* Get() {
        auto s = Shared();
        return s.get();
    }

    static std::shared_ptr<T> Shared() {
        Engine* e = Engine::CurrentOrNull();
        if (!e) return nullptr;
        auto& st = State();
        if (auto s = st.instance.lock(); s && st.engine == e) return s;
        auto made = std::make_shared<T>(*e);
        st.instance = made;
        st.engine = e;
        // The keeper hook owns the instance; it is dropped with the engine's hooks.
        e->AddStageHook(Stage::Destroy, [keep = made] {});
        return made;
    }

    /// The existing module of the running engine without making one.
    static std::shared_ptr<T> Existing() {
        auto& st = State();
        auto s = st.instance.lock();
        if (!s || st.engine != Engine::CurrentOrNull()) return nullptr;
        return s;
    }

    static std::weak_ptr<T> Weak() { return Shared(); }

private:
    struct Slot {
        std::weak_ptr<T> instance;
        Engine* engine = nullptr;
    };
    static Slot& State() {
        static Slot slot;
        return slot;
    }
};

} // namespace engine
