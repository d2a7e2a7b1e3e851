#pragma once
// Event with any number of listeners: widgets expose onClick, onValueChanged, ... as Signals.
//
//   int token = button->onClick.AddListener([] { ... });
//   button->onClick.RemoveListener(token);
//
// Invoking is safe while listeners are added or removed from inside a listener: a listener removed
// during an invoke is not called afterwards; one added during an invoke first runs on the next one.
// An exception escaping a listener is logged as a failure and the remaining listeners still run.
// Main thread only.
#include "engine/core/Log.h"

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
        auto slot = std::make_shared<Slot>();
        slot->token = ++lastToken_;
        slot->fn = std::move(listener);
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

    std::size_t ListenerCount() const { return slots_.size(); }

    /// Calls every listener in the order they were added.
    void Invoke(Args... args) const {
        if (slots_.empty()) return;
        auto snapshot = slots_;
        for (auto& s : snapshot) {
            if (s->removed) continue;
            Guard("event listener", [&] { s->fn(args...); });
        }
    }

private:
    struct Slot {
        int token = 0;
        bool removed = false;
        Listener fn;
    };
    std::vector<std::shared_ptr<Slot>> slots_;
    int lastToken_ = 0;
};

} // namespace engine
