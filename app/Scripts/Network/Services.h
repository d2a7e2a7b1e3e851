#pragma once
// The app's connection to the server's push service (Define::WEBSOCKET_URL) and the routing of
// its pushes by channel name.
//
//   Services::Instance()->Init();      // after a successful "enter"
//   Services::Instance()->Release();   // on sign-out
//
// A push is one text frame holding a JSON object with a string "channel"; other frames (binary,
// not JSON, not an object, no string "channel") are ignored and the connection goes on. Built in:
//   "S2C_Message"  shows "message";
//   "S2C_Error"    closes the loading overlay and shows "message"; its confirmation runs the
//                  callback of SetErrorCallback (once), or without one fades to "Main";
//   "S2C_Kick"     closes the loading overlay and shows "message"; its confirmation quits the app
//                  (the server's close that follows a kick shows nothing more).
// A connection that ends without Release() closes the loading overlay and shows "disconnect",
// whose confirmation quits the app; there is no reconnection. The handshake carries the user's
// Authorization, which binds the connection to the signed-in user on the server.
//
// Events arrive on the connection's thread; parsing happens there and every handler and the close
// handling run on the main thread. The other calls are main-thread only.
#include "Scripts/Network/Channel.h"
#include "Scripts/Utils/Singleton.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class Services : public Singleton<Services> {
    ENGINE_COMPONENT(Services)
public:
    static constexpr const char* S2C_MESSAGE = "S2C_Message";
    static constexpr const char* S2C_ERROR = "S2C_Error";
    static constexpr const char* S2C_KICK = "S2C_Kick";

    /// Creates the channel with the three built-in handlers.
    Services();
    /// Stops the connection's thread without a closing handshake; no handler runs afterwards.
    ~Services() override;

    /// Connects to Define::WEBSOCKET_URL when there is no connection.
    void Init();
    /// Closes the connection (asynchronously) and forgets it; its close shows nothing.
    void Release();
    /// Sends a text frame when a connection is open; false otherwise.
    bool Send(const std::string& data);
    /// Runs after the next "S2C_Error" message is confirmed, instead of the fade to "Main".
    void SetErrorCallback(std::function<void()> callback);
    void RegisterChannel(const std::string& name, ChannelHandler handler);
    void UnRegisterChannel(const std::string& name);
    /// A connection exists (connecting or open).
    bool IsConnected() const { return _webSocket != nullptr; }

    /// The "channel" of a received frame, or "" when the frame is no push (binary, not a JSON
    /// object, no string "channel"); `json` receives the parsed object. Never throws.
    static std::string ChannelOf(const std::string& data, bool isBinary, engine::JsonValue* json);

private:
    struct Connection;
    void Connect(const std::string& url);
    void OnClosed(const std::shared_ptr<Connection>& connection);
    void OnError(const engine::JsonValue& message);
    static std::string MessageOf(const engine::JsonValue& message);

    std::shared_ptr<Connection> _webSocket;
    std::unique_ptr<Channel> _channel;
    std::function<void()> errorCallback;
    /// Released connections until their close arrives.
    std::vector<std::shared_ptr<Connection>> closing;
    std::shared_ptr<Services*> self_;
};
