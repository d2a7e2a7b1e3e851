#include "engine/net/Fetch.h"

#include "engine/core/Log.h"
#include "engine/net/CurlFetchTransport.h"
#include "engine/platform/ServiceSlot.h"

#include <atomic>

namespace engine {
namespace {

ServiceSlot<IFetchTransport>& Slot() {
    static ServiceSlot<IFetchTransport> slot(
        [](const std::filesystem::path&, std::string*) -> std::shared_ptr<IFetchTransport> { return std::make_shared<CurlFetchTransport>(); },
        false);
    return slot;
}

} // namespace

void Fetch::Get(const std::string& url, std::function<void(FetchResult)> done, int timeoutMs) {
    std::shared_ptr<IFetchTransport> transport = Slot().Get();
    // The transport must report once; a second report (a faulty fake) is ignored.
    auto reported = std::make_shared<std::atomic<bool>>(false);
    auto once = [done = std::move(done), reported](FetchResult r) {
        if (reported->exchange(true) || !done) return;
        try {
            done(std::move(r));
        } catch (...) {
            // Runs on the transport's thread: an escaping exception would end the process.
            Log::Error("Fetch completion handler threw; its result is dropped");
        }
    };
    try {
        transport->Start({url, timeoutMs}, once);
    } catch (const std::exception& e) {
        once({FetchKind::ProtocolError, 0, std::string("Download failed: ") + e.what(), {}});
    } catch (...) {
        once({FetchKind::ProtocolError, 0, "Download failed", {}});
    }
}

AsyncOp<FetchResult> Fetch::Get(const std::string& url, int timeoutMs) {
    auto state = std::make_shared<AsyncState<FetchResult>>();
    Get(url, [state](FetchResult r) { state->Complete(std::move(r)); }, timeoutMs);
    return {state};
}

void Fetch::SetTransport(std::shared_ptr<IFetchTransport> transport) { Slot().Set(std::move(transport)); }
std::shared_ptr<IFetchTransport> Fetch::Transport() { return Slot().Get(); }

} // namespace engine
