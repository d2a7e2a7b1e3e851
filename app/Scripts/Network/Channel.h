#pragma once
// Pushes of the realtime channel routed by channel name to handlers on the main thread.
//
//   channel.RegisterChannel("S2C_Message", [](const engine::JsonValue& message, const std::any&) { ... });
//   channel.OnMessage(name, json);   // on the connection's thread
//
// Registering and removing happen on the main thread; OnMessage may come from any thread. A push
// whose name has no handler is dropped; one that has is queued to the main thread, where the
// handler is looked up again (one removed meanwhile is not called). After Close() nothing more
// is queued.
#include "core/Json.h"

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

/// The callback of a push: the whole message and the event's arguments (none here).
using ChannelHandler = std::function<void(const engine::JsonValue& message, const std::any& eventArgs)>;

class Channel {
public:
    Channel();
    ~Channel();
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    /// Registers `handler` under `name`, replacing any handler of that name.
    void RegisterChannel(const std::string& name, ChannelHandler handler);
    void UnRegisterChannel(const std::string& name);
    /// Queues the handler of `name` with `json` to the main thread; drops names without one.
    void OnMessage(const std::string& name, const engine::JsonValue& json);
    /// Queues nothing more (the owner goes away).
    void Close();

private:
    struct Shared {
        std::mutex lock;
        std::map<std::string, ChannelHandler> _channel;
        bool open = true;
    };
    std::shared_ptr<Shared> shared_;
};
