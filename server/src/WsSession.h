#pragma once

#include "PushHub.h"
#include "SessionShared.h"

#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <deque>
#include <memory>
#include <string>

namespace train {

/// One WSS connection of the push port (path "/train"). The client sends nothing the server
/// needs: every frame it sends is read and dropped (text or not). Pushes arrive through
/// Deliver() from any thread and are written in order through a bounded queue on the
/// session's socket thread (its stream's executor); idle connections are pinged. Lives as long as its read loop or a write.
class WsSession final : public PushSink, public std::enable_shared_from_this<WsSession> {
public:
    /// Frames waiting to be written beyond this are dropped (a client that does not read).
    static constexpr std::size_t MAX_QUEUE = 64;
    static constexpr std::size_t MAX_CLIENT_FRAME = 64 * 1024;

    WsSession(TlsStream stream, SessionShared& shared);
    ~WsSession() override;

    /// Starts the session on its stream's executor.
    void Start();
    void Deliver(std::shared_ptr<const std::string> frame) override;

private:
    net::awaitable<void> Run();
    net::awaitable<void> WriteQueued();

    beast::websocket::stream<TlsStream> ws_;
    SessionShared& shared_;
    std::deque<std::shared_ptr<const std::string>> queue_;
    bool writing_ = false;
    bool open_ = false;
    PushHub::SubscriberId subscription_ = 0;
};

} // namespace train
