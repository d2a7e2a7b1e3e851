/*
 * Provides the process-wide permission service and a shared way to run permission callbacks. With
 * an engine running, Deliver queues the callback on its dispatcher; otherwise it runs before
 * Deliver returns.
 */
#include "platform/Permissions.h"

#include "core/Engine.h"
#include "core/Log.h"
#include "platform/DesktopPermissions.h"
#include "platform/ServiceSlot.h"

namespace engine {
namespace {

ServiceSlot<Permissions>& Slot() {
    static ServiceSlot<Permissions> slot(
        [](const std::filesystem::path&, std::string*) -> std::shared_ptr<Permissions> {
            // The default needs no folder, and the false below stops the slot from looking one up.
            return std::make_shared<DesktopPermissions>();
        },
        false);
    return slot;
}

} // namespace

Permissions& Permissions::Current() { return *Slot().Get(); }
void Permissions::SetCurrent(std::shared_ptr<Permissions> replacement) { Slot().Set(std::move(replacement)); }
void Permissions::ResetCurrent() { Slot().Reset(); }

void Permissions::Deliver(Callback callback, const std::string& permission) {
    // Callbacks are optional, and calling an empty std::function would throw.
    if (!callback) return;
    if (Engine* engine = Engine::CurrentOrNull()) {
        // Callback and name are captured by value because they run after this call has returned.
        engine->GetDispatcher().Post([callback = std::move(callback), permission] { callback(permission); });
        return;
    }
    Guard("Permission callback", [&] { callback(permission); });
}

} // namespace engine
