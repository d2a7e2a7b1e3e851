#pragma once
// WebSocket fake for tests. FakeWebSocketHub installs a factory whose clients record what the app
// does (address, headers, sent frames, close requests) in a FakeWebSocketConnection; the test plays
// the server through that connection, whose events run the app's handlers on the calling thread.
//
//   FakeWebSocketHub hub;             // installed until destroyed
//   ... app connects ...
//   auto c = hub.Last(); c->Open(); c->Receive(R"({"channel":"S2C_Message","message":"hi"})");
#include "net/WebSocketClient.h"

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace engine {

class FakeWebSocketConnection {
public:
    // What the client did.
    std::string Url() const;
    WebSocketClient::Headers Headers() const;
    std::vector<std::string> Sent() const;
    /// Code and reason of the client's CloseAsync, when it called it.
    std::optional<std::pair<int, std::string>> CloseRequest() const;
    WebSocketState State() const;
    bool ClientAlive() const; ///< false once the app destroyed its client

    // What the server does; each runs the matching handler at once.
    void Open();
    void Receive(const std::string& data, bool isBinary = false);
    /// The server closes (or answers the client's close): onClose(code, reason).
    void Close(int code = WebSocketClient::CLOSE_NORMAL, const std::string& reason = "");
    /// The connection fails: onError(text), then onClose(1006, "").
    void Fail(const std::string& error);

private:
    friend class FakeWebSocketClient;
    mutable std::mutex mutex_;
    std::string url_;
    WebSocketClient::Headers headers_;
    std::vector<std::string> sent_;
    std::optional<std::pair<int, std::string>> closeRequest_;
    WebSocketState state_ = WebSocketState::Idle;
    WebSocketHandlers handlers_;
    bool alive_ = true;
};

class FakeWebSocketClient final : public WebSocketClient {
public:
    explicit FakeWebSocketClient(std::shared_ptr<FakeWebSocketConnection> connection);
    ~FakeWebSocketClient() override;
    void SetHandlers(WebSocketHandlers handlers) override;
    void ConnectAsync(const std::string& url, const Headers& headers = {}) override;
    bool Send(const std::string& text) override;
    void CloseAsync(int code = CLOSE_NORMAL, const std::string& reason = "") override;
    WebSocketState State() const override;

private:
    std::shared_ptr<FakeWebSocketConnection> connection_;
};

class FakeWebSocketHub {
public:
    FakeWebSocketHub();  ///< installs the factory
    ~FakeWebSocketHub(); ///< restores the real client
    FakeWebSocketHub(const FakeWebSocketHub&) = delete;
    FakeWebSocketHub& operator=(const FakeWebSocketHub&) = delete;

    /// Every client made since installation, oldest first.
    std::vector<std::shared_ptr<FakeWebSocketConnection>> Connections() const;
    /// The newest client, or nullptr.
    std::shared_ptr<FakeWebSocketConnection> Last() const;

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

} // namespace engine
