#pragma once
// WebSocketClient over Boost.Beast and Asio with OpenSSL, on one thread per client.
// Destroying the client stops its thread without a closing handshake (call CloseAsync first for a
// clean close); no handler runs after the destructor returns, unless it is called from a handler.
#include "net/WebSocketClient.h"

#include <memory>

namespace engine {

class BeastWebSocketClient final : public WebSocketClient {
public:
    BeastWebSocketClient();
    ~BeastWebSocketClient() override;

    void SetHandlers(WebSocketHandlers handlers) override;
    void ConnectAsync(const std::string& url, const Headers& headers = {}) override;
    bool Send(const std::string& text) override;
    void CloseAsync(int code = CLOSE_NORMAL, const std::string& reason = "") override;
    WebSocketState State() const override;

    /// Splits wss://host[:port]/path; false when the address is not a wss address with a host.
    static bool ParseUrl(const std::string& url, std::string* host, std::string* port, std::string* target);

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

} // namespace engine
