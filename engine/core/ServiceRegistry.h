#pragma once
// The shared state of one Engine: at most one object per type, made on first use and destroyed
// with the engine, newest first. A new Engine starts with an empty registry, so nothing that
// lives here survives into the next engine.
//
//   auto& hand = engine.Services().Get<HandOver>();         // made by `new HandOver()` if absent
//   auto& io = engine.Services().GetOr<Io>([] { return std::make_shared<Io>(42); });
//   if (HandOver* h = engine.Services().Find<HandOver>()) ...  // never makes one
//
// Thread-safe. A maker runs under the registry's lock: it may ask the registry for other types
// on the same thread, but must not wait for another thread that uses the registry.
// Destruction also runs outside the lock, one service at a time, so a destructor may still look
// up the services made before its own.
#include <memory>
#include <mutex>
#include <typeindex>
#include <utility>
#include <vector>

namespace engine {

class ServiceRegistry {
public:
    ServiceRegistry() = default;
    ~ServiceRegistry() { Clear(); }
    ServiceRegistry(const ServiceRegistry&) = delete;
    ServiceRegistry& operator=(const ServiceRegistry&) = delete;

    /// The service of type T, or nullptr when none was made.
    template <class T> T* Find() const { return FindShared<T>().get(); }

    template <class T> std::shared_ptr<T> FindShared() const {
        std::lock_guard lock(mutex_);
        for (const Entry& e : entries_)
            if (e.type == typeid(T)) return std::static_pointer_cast<T>(e.object);
        return nullptr;
    }

    /// The service of type T, made by `make()` (returning std::shared_ptr<T>) when absent.
    template <class T, class Make> std::shared_ptr<T> GetSharedOr(Make&& make) {
        std::lock_guard lock(mutex_);
        for (const Entry& e : entries_)
            if (e.type == typeid(T)) return std::static_pointer_cast<T>(e.object);
        std::shared_ptr<T> made = make();
        // A maker that asked for T itself already stored one: keep that, it may be referenced.
        for (const Entry& e : entries_)
            if (e.type == typeid(T)) return std::static_pointer_cast<T>(e.object);
        entries_.push_back({typeid(T), made});
        return made;
    }

    template <class T, class Make> T& GetOr(Make&& make) { return *GetSharedOr<T>(std::forward<Make>(make)); }

    /// The service of type T, default-constructed when absent.
    template <class T> T& Get() {
        return GetOr<T>([] { return std::make_shared<T>(); });
    }

    /// Destroys every service, newest first.
    void Clear() {
        for (;;) {
            std::shared_ptr<void> last;
            {
                std::lock_guard lock(mutex_);
                if (entries_.empty()) return;
                last = std::move(entries_.back().object);
                entries_.pop_back();
            }
            last.reset();
        }
    }

private:
    struct Entry {
        std::type_index type;
        std::shared_ptr<void> object;
    };
    mutable std::recursive_mutex mutex_;
    std::vector<Entry> entries_;
};

} // namespace engine
