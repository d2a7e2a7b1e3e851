#pragma once
// Asynchronous downloads of https:// addresses and of file:/// addresses inside the folders
// allowed with AllowLocalFolder. http:// is refused, and so is a redirect to anything but https.
//
//   FetchResult r = co_await Fetch::Get(url);   // inside a Routine; resumes on a later frame
//   if (r.kind == FetchKind::Success) UseBytes(r.bytes);
//
// The real transport runs each download on a worker thread of its own; certificates are verified
// (TlsSettings gives the CA file). Never throws.
#include "core/Routine.h"
#include "net/IFetchTransport.h"

#include <filesystem>
#include <memory>

namespace engine {

class Fetch {
public:
    /// Starts the download; the returned operation completes when it ends. Any thread.
    static AsyncOp<FetchResult> Get(const std::string& url, int timeoutMs = 0);
    /// Starts the download and calls `done` (on the transport's thread) when it ends.
    static void Get(const std::string& url, std::function<void(FetchResult)> done, int timeoutMs = 0);

    /// Lets file:// addresses read files under `folder` (the app's own data); no other file is
    /// fetched. Any thread.
    static void AllowLocalFolder(const std::filesystem::path& folder);
    /// Whether `path` (absolute, as a file:// address names it) lies in an allowed folder.
    static bool IsAllowedLocalFile(const std::filesystem::path& path);

    /// Installs a transport (tests install a FakeFetchTransport); nullptr restores libcurl.
    static void SetTransport(std::shared_ptr<IFetchTransport> transport);
    static std::shared_ptr<IFetchTransport> Transport();
};

} // namespace engine
