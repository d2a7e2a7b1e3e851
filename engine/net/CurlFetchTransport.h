#pragma once
// Downloads over libcurl on a new worker thread per download. Allowed: https, and file:// inside
// the folders Fetch allows; redirects are followed (at most 5, to https only); a body longer
// than the request's maxBytes fails.
#include "net/IFetchTransport.h"

namespace engine {

class CurlFetchTransport final : public IFetchTransport {
public:
    void Start(FetchRequest request, std::function<void(FetchResult)> done) override;
    /// The blocking download that Start runs on its thread.
    static FetchResult Download(const FetchRequest& request);
};

} // namespace engine
