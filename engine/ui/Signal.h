#pragma once
// Event with any number of listeners: widgets expose onClick, onValueChanged, ... as Signals.
//
//   int token = button->onClick.AddListener([] { ... });
//   button->onClick.RemoveListener(token);
//
// Invoking is safe while listeners are added or removed from inside a listener: a listener removed
// during an invoke is not called afterwards; one added during an invoke first runs on the next one.
// An exception escaping a listener is logged as a failure and the remaining listeners still run.
// A listener added from a component's hook belongs to that component and is dropped with it; no
// listener runs while the engine shuts down. Main thread only.
#include "core/ListenerScope.h"
#include "core/Log.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

template <class... Args> class Signal {
public:
    using Listener = std::function<void(Args...)>;

    Signal() = default;
    // Listeners capture their owners; a copied widget wires its own.
    Signal(const Signal&) : Signal() {}
    Signal& operator=(const Signal&) { return *this; }

    /// Adds `listener`; returns a token for RemoveListener (never 0).
    int AddListener(Listener listener) {
        DropOrphans();
        auto slot = std::make_shared<Slot>();
        slot->token = ++lastToken_;
        slot->fn = std::move(listener);
        slot->owner = ListenerScope::Owner();
        slot->owned = !slot->owner.expired();
        slots_.push_back(std::move(slot));
        return lastToken_;
    }

    /// Removes the listener with `token`; false when there is none.
    bool RemoveListener(int token) {
        for (auto it = slots_.begin(); it != slots_.end(); ++it) {
            if ((*it)->token == token) {
                (*it)->removed = true;
                slots_.erase(it);
                return true;
            }
        }
        return false;
    }

    void RemoveAllListeners() {
        for (auto& s : slots_) s->removed = true;
        slots_.clear();
    }

    std::size_t ListenerCount() const {
        std::size_t live = 0;
        for (const auto& s : slots_) live += s->Orphaned() ? 0 : 1;
        return live;
    }

    /// Calls every listener in the order they were added.
    void Invoke(Args... args) const {
        if (slots_.empty() || !ListenerScope::ListenersMayRun()) return;
        auto snapshot = slots_;
        for (auto& s : snapshot) {
            if (s->removed || s->Orphaned()) continue;
            Guard("event listener", [&] { s->fn(args...); });
        }
    }

private:
    struct Slot {
        int token = 0;
        bool removed = false;
        bool owned = false;              ///< added from a component's hook
        std::weak_ptr<const void> owner; ///< that component's life token
        Listener fn;
        bool Orphaned() const { return owned && owner.expired(); }
    };

    void DropOrphans() {
        for (auto it = slots_.begin(); it != slots_.end();) {
            if ((*it)->Orphaned()) {
                (*it)->removed = true;
                it = slots_.erase(it);
            } else {
                ++it;
            }
        }
    }

    std::vector<std::shared_ptr<Slot>> slots_;
    int lastToken_ = 0;
};

} // namespace engine
