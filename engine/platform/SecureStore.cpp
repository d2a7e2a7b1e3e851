/*
 * Chooses the process-wide credential store: the one opened from the data folder, or a memory
 * store when opening fails. The slot keeps either choice, so a failed opening is not retried on
 * each call, only after a reset or a change of engine or folder.
 */
#include "platform/SecureStore.h"

#include "platform/MemorySecureStore.h"
#include "platform/ServiceSlot.h"
#include "platform/SodiumSecureStore.h"

namespace engine {
namespace {

ServiceSlot<SecureStore>& Slot() {
    static ServiceSlot<SecureStore> slot(
        [](const std::filesystem::path& dir, std::string* problem) -> std::shared_ptr<SecureStore> {
            std::string error;
            if (auto store = SodiumSecureStore::Open(dir, &error)) return store;
            *problem = "Credentials are kept in memory only: " + error;
            return std::make_shared<MemorySecureStore>();
        });
    return slot;
}

} // namespace

SecureStore& SecureStore::Current() { return *Slot().Get(); }
void SecureStore::SetCurrent(std::shared_ptr<SecureStore> replacement) { Slot().Set(std::move(replacement)); }
void SecureStore::ResetCurrent() { Slot().Reset(); }

} // namespace engine
