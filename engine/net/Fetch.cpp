/*
 * Starts downloads through a replaceable transport and keeps the list of folders whose files may
 * be read locally. The callback form of Get wraps the handler so that it runs at most once and
 * turns an exception from Start into a ProtocolError result. The AsyncOp form builds on it by
 * completing a shared state.
 */
#include "net/Fetch.h"

#include "core/Log.h"
#include "net/CurlFetchTransport.h"
#include "platform/ServiceSlot.h"

#include <algorithm>

#include <atomic>
#include <mutex>
#include <vector>

namespace engine {
namespace {

ServiceSlot<IFetchTransport>& Slot() {
    static ServiceSlot<IFetchTransport> slot(
        [](const std::filesystem::path&, std::string*) -> std::shared_ptr<IFetchTransport> {
            return std::make_shared<CurlFetchTransport>();
        },
        false);
    return slot;
}

std::mutex localFoldersLock;
std::vector<std::filesystem::path> localFolders;

/// The path with symbolic links, "." and ".." resolved as far as it exists.
std::filesystem::path Resolved(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::path resolved = std::filesystem::weakly_canonical(path, ec);
    return ec ? path.lexically_normal() : resolved;
}

} // namespace

void Fetch::AllowLocalFolder(const std::filesystem::path& folder) {
    if (folder.empty()) return;
    // Stored in the same resolved form that IsAllowedLocalFile compares with. The file system is
    // consulted before the lock is taken, so other threads do not wait for it.
    std::filesystem::path resolved = Resolved(std::filesystem::absolute(folder));
    std::lock_guard lock(localFoldersLock);
    localFolders.push_back(std::move(resolved));
}

bool Fetch::IsAllowedLocalFile(const std::filesystem::path& path) {
    if (!path.is_absolute()) return false;
    // A link or ".." inside an allowed folder is judged by where it leads, not by how the path is
    // spelled.
    const std::filesystem::path resolved = Resolved(path);
    std::lock_guard lock(localFoldersLock);
    for (const auto& folder : localFolders) {
        // Compares whole path components, not characters: /data/app covers /data/app/a.png but not
        // /data/app2/a.png, because "app" and "app2" differ.
        auto [inFolder, inPath] = std::mismatch(folder.begin(), folder.end(), resolved.begin(), resolved.end());
        // Every component of the folder matched (an empty last one comes from a trailing slash).
        if (inFolder == folder.end() || (std::next(inFolder) == folder.end() && inFolder->empty())) {
            // Something must remain after the folder's own components, so the folder itself does
            // not count as a file in it.
            if (inPath != resolved.end()) return true;
        }
    }
    return false;
}

void Fetch::Get(const std::string& url, std::function<void(FetchResult)> done, int timeoutMs) {
    std::shared_ptr<IFetchTransport> transport = Slot().Get();
    // The transport must report once; a second report (a faulty fake) is ignored.
    auto reported = std::make_shared<std::atomic<bool>>(false);
    auto once = [done = std::move(done), reported](FetchResult r) {
        // exchange returns the previous value in one atomic step, so of two threads reporting at
        // once only one goes on. The flag is shared because each copy of this lambda must see the
        // same one.
        if (reported->exchange(true) || !done) return;
        try {
            done(std::move(r));
        } catch (...) {
            // Runs on the transport's thread: an escaping exception would end the process.
            Log::Error("Fetch completion handler threw; its result is dropped");
        }
    };
    try {
        // Passes a copy of once, which leaves it usable in the handlers below. If Start reports
        // and then throws, the second report is dropped.
        transport->Start({url, timeoutMs, MAX_FETCH_BYTES}, once);
    } catch (const std::exception& e) {
        once({FetchKind::ProtocolError, 0, std::string("Download failed: ") + e.what(), {}});
    } catch (...) {
        once({FetchKind::ProtocolError, 0, "Download failed", {}});
    }
}

AsyncOp<FetchResult> Fetch::Get(const std::string& url, int timeoutMs) {
    // The callback holds its own reference, so the state survives until the result arrives even if
    // the caller drops the operation.
    auto state = std::make_shared<AsyncState<FetchResult>>();
    Get(
        url, [state](FetchResult r) { state->Complete(std::move(r)); }, timeoutMs);
    return {state};
}

void Fetch::SetTransport(std::shared_ptr<IFetchTransport> transport) { Slot().Set(std::move(transport)); }
std::shared_ptr<IFetchTransport> Fetch::Transport() { return Slot().Get(); }

} // namespace engine
