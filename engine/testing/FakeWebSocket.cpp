#include "testing/FakeWebSocket.h"

namespace engine {

// [SECTION] FakeWebSocketConnection

std::string FakeWebSocketConnection::Url() const {
    std::lock_guard lock(mutex_);
    return url_;
}
WebSocketClient::Headers FakeWebSocketConnection::Headers() const {
    std::lock_guard lock(mutex_);
    return headers_;
}
std::vector<std::string> FakeWebSocketConnection::Sent() const {
    std::lock_guard lock(mutex_);
    return sent_;
}
std::optional<std::pair<int, std::string>> FakeWebSocketConnection::CloseRequest() const {
    std::lock_guard lock(mutex_);
    return closeRequest_;
}
WebSocketState FakeWebSocketConnection::State() const {
    std::lock_guard lock(mutex_);
    return state_;
}
bool FakeWebSocketConnection::ClientAlive() const {
    std::lock_guard lock(mutex_);
    return alive_;
}

void FakeWebSocketConnection::Open() {
    std::function<void()> f;
    {
        std::lock_guard lock(mutex_);
        if (state_ != WebSocketState::Connecting) return;
        state_ = WebSocketState::Open;
        f = handlers_.onOpen;
    }
    if (f) f();
}

void FakeWebSocketConnection::Receive(const std::string& data, bool isBinary) {
    std::function<void(const std::string&, bool)> f;
    {
        std::lock_guard lock(mutex_);
        if (state_ != WebSocketState::Open && state_ != WebSocketState::Closing) return;
        f = handlers_.onMessage;
    }
    if (f) f(data, isBinary);
}

void FakeWebSocketConnection::Close(int code, const std::string& reason) {
    std::function<void(int, const std::string&)> f;
    {
        std::lock_guard lock(mutex_);
        if (state_ == WebSocketState::Idle || state_ == WebSocketState::Closed) return;
        state_ = WebSocketState::Closed;
        f = handlers_.onClose;
    }
    if (f) f(code, reason);
}

void FakeWebSocketConnection::Fail(const std::string& error) {
    std::function<void(const std::string&)> f;
    {
        std::lock_guard lock(mutex_);
        if (state_ == WebSocketState::Idle || state_ == WebSocketState::Closed) return;
        f = handlers_.onError;
    }
    if (f) f(error);
    Close(WebSocketClient::CLOSE_ABNORMAL, "");
}

// [SECTION] FakeWebSocketClient

FakeWebSocketClient::FakeWebSocketClient(std::shared_ptr<FakeWebSocketConnection> connection)
    : connection_(std::move(connection)) {}

FakeWebSocketClient::~FakeWebSocketClient() {
    std::lock_guard lock(connection_->mutex_);
    connection_->alive_ = false;
    connection_->handlers_ = {};
}

void FakeWebSocketClient::SetHandlers(WebSocketHandlers handlers) {
    std::lock_guard lock(connection_->mutex_);
    connection_->handlers_ = std::move(handlers);
}

void FakeWebSocketClient::ConnectAsync(const std::string& url, const Headers& headers) {
    std::lock_guard lock(connection_->mutex_);
    if (connection_->state_ != WebSocketState::Idle) return;
    connection_->url_ = url;
    connection_->headers_ = headers;
    connection_->state_ = WebSocketState::Connecting;
}

bool FakeWebSocketClient::Send(const std::string& text) {
    std::lock_guard lock(connection_->mutex_);
    if (connection_->state_ != WebSocketState::Open) return false;
    connection_->sent_.push_back(text);
    return true;
}

void FakeWebSocketClient::CloseAsync(int code, const std::string& reason) {
    std::lock_guard lock(connection_->mutex_);
    if (connection_->state_ != WebSocketState::Open && connection_->state_ != WebSocketState::Connecting) return;
    connection_->closeRequest_ = std::make_pair(code, reason);
    connection_->state_ = WebSocketState::Closing;
}

WebSocketState FakeWebSocketClient::State() const { return connection_->State(); }

// [SECTION] FakeWebSocketHub

struct FakeWebSocketHub::Shared {
    std::mutex mutex;
    std::vector<std::shared_ptr<FakeWebSocketConnection>> connections;
};

FakeWebSocketHub::FakeWebSocketHub() : shared_(std::make_shared<Shared>()) {
    WebSocketClient::SetFactory([shared = shared_]() -> std::unique_ptr<WebSocketClient> {
        auto connection = std::make_shared<FakeWebSocketConnection>();
        std::lock_guard lock(shared->mutex);
        shared->connections.push_back(connection);
        return std::make_unique<FakeWebSocketClient>(connection);
    });
}

FakeWebSocketHub::~FakeWebSocketHub() { WebSocketClient::SetFactory({}); }

std::vector<std::shared_ptr<FakeWebSocketConnection>> FakeWebSocketHub::Connections() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->connections;
}

std::shared_ptr<FakeWebSocketConnection> FakeWebSocketHub::Last() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->connections.empty() ? nullptr : shared_->connections.back();
}

} // namespace engine
