#pragma once
// Blocking HTTPS POST for worker threads, through the installed transport (libcurl by default).
// Certificates are verified; see TlsSettings for the CA file. Header values are never logged.
//
//   HttpResponse r = HttpClient::Post({.url = u, .headers = {{"Authorization", token}}, .body = json});
#include "net/IHttpTransport.h"

#include <filesystem>
#include <memory>

namespace engine {

class HttpClient {
public:
    /// Any thread. Never throws.
    static HttpResponse Post(const HttpRequest& request);

    /// Installs a transport (tests install a FakeHttpTransport); nullptr restores libcurl.
    static void SetTransport(std::shared_ptr<IHttpTransport> transport);
    static std::shared_ptr<IHttpTransport> Transport();

    /// Shorthand for TlsSettings::SetCaFile.
    static void SetCaFile(std::filesystem::path path);
};

} // namespace engine
