#pragma once
// Runtime permissions. A desktop grants every permission; FakePermissions (engine/testing) answers
// as a test scripts it. Callbacks receive the permission name and run on the main thread, through
// the dispatcher during the next frame (at once when no engine runs). Main thread.
#include <functional>
#include <memory>
#include <string>

namespace engine {

class Permissions {
public:
    using Callback = std::function<void(const std::string& permission)>;

    virtual ~Permissions() = default;
    virtual bool Check(const std::string& permission) = 0;
    /// Asks for `permission`; exactly one of the callbacks (each optional) runs with its name.
    virtual void Request(const std::string& permission, Callback onGranted, Callback onDenied,
                         Callback onDeniedForever) = 0;

    static Permissions& Current();
    static void SetCurrent(std::shared_ptr<Permissions> replacement);
    static void ResetCurrent();

    /// Runs `callback(permission)` on the main thread (next frame), or at once without an engine.
    static void Deliver(Callback callback, const std::string& permission);
};

} // namespace engine
