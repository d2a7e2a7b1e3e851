#pragma once
// WebSocket client over TLS (wss:// only; TLS 1.2 or newer; the server certificate and host name
// are verified, see TlsSettings for the CA file).
//
// Every handler runs on the client's own thread, never on the main thread: post to the dispatcher
// to touch the scene. After ConnectAsync, exactly one onClose follows (after onError on a failure:
// code 1006). Writes go through a bounded queue; Send refuses when it is full or the socket is not open.
//
// Implementations: BeastWebSocketClient (real), FakeWebSocketClient (engine/testing). Create() makes
// one through the installed factory.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace engine {

struct WebSocketHandlers {
    std::function<void()> onOpen;
    std::function<void(const std::string& data, bool isBinary)> onMessage;
    std::function<void(int code, const std::string& reason)> onClose;
    std::function<void(const std::string& error)> onError;
};

enum class WebSocketState { Idle, Connecting, Open, Closing, Closed };

class WebSocketClient {
public:
    static constexpr int CLOSE_NORMAL = 1000;
    static constexpr int CLOSE_ABNORMAL = 1006; ///< reported when the connection failed or dropped
    static constexpr std::size_t MAX_QUEUED_MESSAGES = 256;

    using Headers = std::vector<std::pair<std::string, std::string>>;
    using Factory = std::function<std::unique_ptr<WebSocketClient>()>;

    virtual ~WebSocketClient() = default;

    /// Set before ConnectAsync. Thread-safe.
    virtual void SetHandlers(WebSocketHandlers handlers) = 0;
    /// Starts connecting to `url` (wss://host[:port]/path) with extra handshake headers. A client
    /// connects once; make a new one to connect again.
    virtual void ConnectAsync(const std::string& url, const Headers& headers = {}) = 0;
    /// Queues a text frame. Returns false when not open or when the queue is full. Any thread.
    virtual bool Send(const std::string& text) = 0;
    /// Starts the closing handshake; onClose follows. Any thread.
    virtual void CloseAsync(int code = CLOSE_NORMAL, const std::string& reason = "") = 0;
    virtual WebSocketState State() const = 0;

    /// A new client from the installed factory (BeastWebSocketClient by default).
    static std::unique_ptr<WebSocketClient> Create();
    /// Installs a factory (tests); an empty one restores the real client.
    static void SetFactory(Factory factory);
};

} // namespace engine
