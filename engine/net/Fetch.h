#pragma once
// Asynchronous downloads of https://, http:// and file:/// addresses.
//
//   FetchResult r = co_await Fetch::Get(url);   // inside a Routine; resumes on a later frame
//   if (r.kind == FetchKind::Success) UseBytes(r.bytes);
//
// The real transport runs each download on a worker thread of its own; certificates are verified
// (TlsSettings gives the CA file). Never throws.
#include "engine/core/Routine.h"
#include "engine/net/IFetchTransport.h"

#include <memory>

namespace engine {

class Fetch {
public:
    /// Starts the download; the returned operation completes when it ends. Any thread.
    static AsyncOp<FetchResult> Get(const std::string& url, int timeoutMs = 0);
    /// Starts the download and calls `done` (on the transport's thread) when it ends.
    static void Get(const std::string& url, std::function<void(FetchResult)> done, int timeoutMs = 0);

    /// Installs a transport (tests install a FakeFetchTransport); nullptr restores libcurl.
    static void SetTransport(std::shared_ptr<IFetchTransport> transport);
    static std::shared_ptr<IFetchTransport> Transport();
};

} // namespace engine
