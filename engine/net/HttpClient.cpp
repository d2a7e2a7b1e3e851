/*
 * Forwards each POST to the transport held in a process-wide slot and returns its response. An
 * exception from the transport becomes an OtherFailure response with status 0, so callers handle
 * failures in one way.
 */
#include "net/HttpClient.h"

#include "net/CurlHttpTransport.h"
#include "net/TlsSettings.h"
#include "platform/ServiceSlot.h"

namespace engine {
namespace {

ServiceSlot<IHttpTransport>& Slot() {
    static ServiceSlot<IHttpTransport> slot(
        [](const std::filesystem::path&, std::string*) -> std::shared_ptr<IHttpTransport> {
            return std::make_shared<CurlHttpTransport>();
        },
        false);
    return slot;
}

} // namespace

HttpResponse HttpClient::Post(const HttpRequest& request) {
    // The local reference keeps the transport alive until its Post returns, even if another thread
    // installs a different one meanwhile.
    std::shared_ptr<IHttpTransport> transport = Slot().Get();
    try {
        return transport->Post(request);
    } catch (const std::exception& e) {
        return {HttpResultKind::OtherFailure, 0, {}, std::string("Request failed: ") + e.what()};
    } catch (...) {
        return {HttpResultKind::OtherFailure, 0, {}, "Request failed"};
    }
}

void HttpClient::SetTransport(std::shared_ptr<IHttpTransport> transport) { Slot().Set(std::move(transport)); }
std::shared_ptr<IHttpTransport> HttpClient::Transport() { return Slot().Get(); }
void HttpClient::SetCaFile(std::filesystem::path path) { TlsSettings::SetCaFile(std::move(path)); }

} // namespace engine
