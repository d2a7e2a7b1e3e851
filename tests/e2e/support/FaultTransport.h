#pragma once
// The app's real HTTP transport with hooks around each request, for end-to-end tests that need
// the network to fail at one moment: `before` runs first (it may stop a server), `after` may
// change the response (lose it). The hooks run on request worker threads.
#include "net/CurlHttpTransport.h"

#include <functional>

namespace e2etest {

class FaultTransport : public engine::IHttpTransport {
public:
    engine::HttpResponse Post(const engine::HttpRequest& request) override {
        if (before) before(request);
        engine::HttpResponse response = real.Post(request);
        if (after) after(request, response);
        return response;
    }

    std::function<void(const engine::HttpRequest&)> before;
    std::function<void(const engine::HttpRequest&, engine::HttpResponse&)> after;

private:
    engine::CurlHttpTransport real;
};

} // namespace e2etest
