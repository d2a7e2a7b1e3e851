#include "Scripts/Network/Services.h"

#include "Scripts/Define.h"
#include "Scripts/LoadingPanel.h"
#include "Scripts/MessagePanel.h"
#include "Scripts/Network/Restful.h"
#include "Scripts/Utils/Lang.h"
#include "Scripts/Utils/Utils.h"
#include "core/Dispatcher.h"
#include "core/Log.h"
#include "net/WebSocketClient.h"
#include "platform/Device.h"

#include <algorithm>
#include <atomic>

ENGINE_REGISTER_COMPONENT(Services)

struct Services::Connection {
    std::unique_ptr<engine::WebSocketClient> client;
    /// Set by Release() or a kick: its close is expected.
    std::atomic<bool> released{false};
};

namespace {
void Quit() { engine::Device::Current().Quit(); }
} // namespace

Services::Services() : _channel(std::make_unique<Channel>()), self_(std::make_shared<Services*>(this)) {
    _channel->RegisterChannel(S2C_MESSAGE, [](const engine::JsonValue& message, const std::any&) {
        MessagePanel::ShowMessage(MessageOf(message));
    });
    _channel->RegisterChannel(
        S2C_ERROR, [weak = std::weak_ptr<Services*>(self_)](const engine::JsonValue& message, const std::any&) {
            if (auto self = weak.lock(); self && *self) (*self)->OnError(message);
        });
    _channel->RegisterChannel(
        S2C_KICK, [weak = std::weak_ptr<Services*>(self_)](const engine::JsonValue& message, const std::any&) {
            // The server ends the connection after a kick: that close is no "disconnect".
            if (auto self = weak.lock(); self && *self && (*self)->_webSocket) (*self)->_webSocket->released = true;
            LoadingPanel::Close();
            MessagePanel::ShowMessage(MessageOf(message), Quit);
        });
}

Services::~Services() {
    *self_ = nullptr;
    _channel->Close();
    // The clients' threads stop here; their handlers use the channel, which goes last.
    _webSocket.reset();
    closing.clear();
}

void Services::Init() {
    if (_webSocket) return;
    Connect(Define::WEBSOCKET_URL);
}

void Services::Release() {
    if (!_webSocket) return;
    std::shared_ptr<Connection> connection = std::move(_webSocket);
    connection->released = true;
    const engine::WebSocketState state = connection->client->State();
    if (state == engine::WebSocketState::Closed) return;
    if (state != engine::WebSocketState::Closing) connection->client->CloseAsync();
    closing.push_back(std::move(connection));
}

bool Services::Send(const std::string& data) { return _webSocket && _webSocket->client->Send(data); }

void Services::SetErrorCallback(std::function<void()> callback) { errorCallback = std::move(callback); }

void Services::RegisterChannel(const std::string& name, ChannelHandler handler) {
    _channel->RegisterChannel(name, std::move(handler));
}

void Services::UnRegisterChannel(const std::string& name) { _channel->UnRegisterChannel(name); }

std::string Services::ChannelOf(const std::string& data, bool isBinary, engine::JsonValue* json) {
    if (isBinary) return "";
    std::optional<engine::JsonValue> parsed = engine::ParseJson(data);
    if (!parsed || !parsed->is_object()) return "";
    auto it = parsed->find("channel");
    if (it == parsed->end() || !it->is_string()) return "";
    std::string name = it->get<std::string>();
    *json = std::move(*parsed);
    return name;
}

std::string Services::MessageOf(const engine::JsonValue& message) {
    auto it = message.find("message");
    return it != message.end() && it->is_string() ? it->get<std::string>() : std::string();
}

void Services::Connect(const std::string& url) {
    auto connection = std::make_shared<Connection>();
    connection->client = engine::WebSocketClient::Create();
    std::weak_ptr<Connection> weakConnection = connection;
    std::weak_ptr<Services*> weakSelf = self_;
    Channel* channel = _channel.get(); // outlives the client's thread (see the destructor)
    engine::WebSocketHandlers handlers;
    handlers.onOpen = [] {};
    handlers.onError = [](const std::string&) {};
    handlers.onMessage = [channel](const std::string& data, bool isBinary) {
        try {
            engine::JsonValue json;
            const std::string name = ChannelOf(data, isBinary, &json);
            if (!name.empty()) channel->OnMessage(name, json);
        } catch (...) {
            // A frame never harms the connection's thread.
        }
    };
    handlers.onClose = [weakSelf, weakConnection](int, const std::string&) {
        engine::Dispatcher::Main().Post([weakSelf, weakConnection] {
            std::shared_ptr<Connection> connection = weakConnection.lock();
            if (auto self = weakSelf.lock(); self && *self && connection) (*self)->OnClosed(connection);
        });
    };
    connection->client->SetHandlers(std::move(handlers));
    engine::WebSocketClient::Headers headers;
    if (Restful* restful = Restful::Instance(); restful && !restful->Authorization().empty())
        headers.emplace_back("Authorization", restful->Authorization());
    _webSocket = connection;
    connection->client->ConnectAsync(url, headers);
}

void Services::OnClosed(const std::shared_ptr<Connection>& connection) {
    LoadingPanel::Close();
    closing.erase(std::remove(closing.begin(), closing.end(), connection), closing.end());
    if (_webSocket == connection) _webSocket.reset();
    if (connection->released) return;
    engine::Log::Warning("[Services] The push connection was lost");
    MessagePanel::ShowMessage(Lang::getString("disconnect"), Quit);
}

void Services::OnError(const engine::JsonValue& message) {
    LoadingPanel::Close();
    std::weak_ptr<Services*> weak = self_;
    MessagePanel::ShowMessage(MessageOf(message), [weak] {
        Services* self = weak.lock() ? *weak.lock() : nullptr;
        std::function<void()> callback = self ? std::move(self->errorCallback) : nullptr;
        if (self) self->errorCallback = nullptr;
        if (callback) {
            callback();
        } else if (Utils* utils = Utils::Instance()) {
            utils->FadeScene(Define::SCENE_MAIN, true);
        }
    });
}
