#pragma once
// Downloads over libcurl on a new worker thread per download. Allowed schemes: https, http, file;
// redirects are followed (at most 5, http and https only).
#include "engine/net/IFetchTransport.h"

namespace engine {

class CurlFetchTransport final : public IFetchTransport {
public:
    void Start(FetchRequest request, std::function<void(FetchResult)> done) override;
    /// The blocking download that Start runs on its thread.
    static FetchResult Download(const FetchRequest& request);
};

} // namespace engine
