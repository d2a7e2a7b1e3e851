#pragma once
// HTTP POST over libcurl (http and https only; redirects are not followed).
#include "net/IHttpTransport.h"

namespace engine {

class CurlHttpTransport final : public IHttpTransport {
public:
    HttpResponse Post(const HttpRequest& request) override;
};

} // namespace engine
