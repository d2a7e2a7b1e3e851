#include "net/BeastWebSocketClient.h"

#include "core/Log.h"
#include "net/IHttpTransport.h"
#include "net/TlsSettings.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <openssl/ssl.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

namespace engine {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace net = boost::asio;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;

namespace {
constexpr auto CONNECT_TIMEOUT = std::chrono::seconds(30);

bool IsIpLiteral(const std::string& host) {
    boost::system::error_code ec;
    net::ip::make_address(host, ec);
    return !ec;
}
} // namespace

struct BeastWebSocketClient::Impl {
    using Stream = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

    // Declared first so it is destroyed last, after every I/O object that uses it.
    net::io_context ioc;
    ssl::context tls{ssl::context::tls_client};
    tcp::resolver resolver{ioc};
    std::optional<Stream> ws;
    std::optional<net::executor_work_guard<net::io_context::executor_type>> work;
    std::thread thread;
    beast::flat_buffer readBuffer;

    std::string host, port, target;
    Headers headers;

    mutable std::mutex mutex; // guards everything below
    WebSocketHandlers handlers;
    WebSocketState state = WebSocketState::Idle;
    std::deque<std::string> queue;
    bool writing = false;
    bool closeReported = false;
    bool abandoned = false; ///< CloseAsync while connecting: report a plain close, not an error
    int closeCode = CLOSE_NORMAL;
    std::string closeReason;

    // [SECTION] event delivery (client thread)

    template <class F> void Call(const char* what, F&& call) {
        try {
            call();
        } catch (const std::exception& e) {
            Log::Error(std::string("WebSocket ") + what + " handler threw: " + e.what());
        } catch (...) {
            Log::Error(std::string("WebSocket ") + what + " handler threw");
        }
    }

    void EmitOpen() {
        std::function<void()> f;
        {
            std::lock_guard lock(mutex);
            if (state != WebSocketState::Connecting) return;
            state = WebSocketState::Open;
            f = handlers.onOpen;
        }
        if (f) Call("open", f);
    }

    void EmitMessage(const std::string& data, bool binary) {
        std::function<void(const std::string&, bool)> f;
        {
            std::lock_guard lock(mutex);
            f = handlers.onMessage;
        }
        if (f) Call("message", [&] { f(data, binary); });
    }

    void EmitClose(int code, const std::string& reason) {
        std::function<void(int, const std::string&)> f;
        {
            std::lock_guard lock(mutex);
            if (closeReported) return;
            closeReported = true;
            state = WebSocketState::Closed;
            queue.clear();
            f = handlers.onClose;
        }
        work.reset(); // the thread ends once the last operation completes
        if (f) Call("close", [&] { f(code, reason); });
    }

    void Fail(const std::string& what, const beast::error_code& ec) {
        std::function<void(const std::string&)> f;
        bool quiet;
        int code;
        std::string reason;
        {
            std::lock_guard lock(mutex);
            if (closeReported) return;
            f = handlers.onError;
            quiet = abandoned;
            code = closeCode;
            reason = closeReason;
        }
        if (ws) {
            beast::error_code ignored;
            beast::get_lowest_layer(*ws).socket().close(ignored);
        }
        if (quiet) return EmitClose(code, reason);
        std::string text = what + ": " + ec.message();
        if (f) Call("error", [&] { f(text); });
        EmitClose(CLOSE_ABNORMAL, "");
    }

    // [SECTION] connection steps (client thread)

    void Start() {
        ws.emplace(ioc, tls);
        resolver.async_resolve(host, port, [this](beast::error_code ec, tcp::resolver::results_type results) {
            if (ec) return Fail("cannot resolve " + host, ec);
            beast::get_lowest_layer(*ws).expires_after(CONNECT_TIMEOUT);
            beast::get_lowest_layer(*ws).async_connect(
                results, [this](beast::error_code ec, const tcp::endpoint&) { OnConnect(ec); });
        });
    }

    void OnConnect(beast::error_code ec) {
        if (ec) return Fail("cannot connect to " + host + ":" + port, ec);
        auto& tlsStream = ws->next_layer();
        if (!IsIpLiteral(host)) SSL_set_tlsext_host_name(tlsStream.native_handle(), host.c_str());
        tlsStream.set_verify_mode(ssl::verify_peer);
        tlsStream.set_verify_callback(ssl::host_name_verification(host));
        beast::get_lowest_layer(*ws).expires_after(CONNECT_TIMEOUT);
        tlsStream.async_handshake(ssl::stream_base::client, [this](beast::error_code ec) { OnTlsHandshake(ec); });
    }

    void OnTlsHandshake(beast::error_code ec) {
        if (ec) return Fail("TLS handshake with " + host + " failed", ec);
        beast::get_lowest_layer(*ws).expires_never(); // the websocket stream keeps its own timers now
        ws->set_option(websocket::stream_base::timeout::suggested(beast::role_type::client));
        ws->set_option(websocket::stream_base::decorator([h = headers](websocket::request_type& req) {
            for (const auto& [name, value] : h) req.set(name, value);
        }));
        ws->async_handshake(host + ":" + port, target, [this](beast::error_code ec) {
            if (ec) return Fail("WebSocket handshake with " + host + " failed", ec);
            EmitOpen();
            Read();
        });
    }

    void Read() {
        ws->async_read(readBuffer, [this](beast::error_code ec, std::size_t) {
            if (ec == websocket::error::closed) {
                auto reason = ws->reason();
                return EmitClose(reason.code == websocket::close_code::none ? CLOSE_NORMAL : reason.code,
                                 std::string(reason.reason.c_str()));
            }
            if (ec) {
                bool closing;
                {
                    std::lock_guard lock(mutex);
                    closing = state == WebSocketState::Closing;
                }
                if (closing && ec == net::error::operation_aborted) return; // the close handler reports
                return Fail("connection lost", ec);
            }
            std::string data = beast::buffers_to_string(readBuffer.data());
            readBuffer.consume(readBuffer.size());
            EmitMessage(data, !ws->got_text());
            Read();
        });
    }

    void Write() {
        const std::string* front;
        {
            std::lock_guard lock(mutex);
            if (queue.empty() || state != WebSocketState::Open) {
                writing = false;
                return;
            }
            front = &queue.front(); // deque elements stay put while others are pushed
        }
        ws->text(true);
        ws->async_write(net::buffer(*front), [this](beast::error_code ec, std::size_t) {
            bool closing;
            {
                std::lock_guard lock(mutex);
                if (!queue.empty()) queue.pop_front();
                closing = state == WebSocketState::Closing || state == WebSocketState::Closed;
                if (ec) writing = false;
            }
            if (ec && !closing) return Fail("send failed", ec);
            if (!ec) Write();
        });
    }

    void Close(int code, std::string reason) {
        WebSocketState was;
        {
            std::lock_guard lock(mutex);
            was = state;
            if (was == WebSocketState::Open) state = WebSocketState::Closing;
            if (was == WebSocketState::Connecting) {
                abandoned = true;
                closeCode = code;
                closeReason = reason;
            }
        }
        if (was == WebSocketState::Connecting) {
            // Abandon the attempt: cancelling fails the pending step, which reports the close.
            resolver.cancel();
            beast::error_code ignored;
            if (ws) beast::get_lowest_layer(*ws).socket().close(ignored);
            return;
        }
        if (was != WebSocketState::Open) return;
        websocket::close_reason why(static_cast<websocket::close_code>(code), reason);
        ws->async_close(why, [this, code, reason](beast::error_code ec) {
            if (ec && ec != websocket::error::closed) return Fail("close failed", ec);
            auto peer = ws->reason();
            if (peer.code != websocket::close_code::none) EmitClose(peer.code, std::string(peer.reason.c_str()));
            else EmitClose(code, reason);
        });
    }
};

BeastWebSocketClient::BeastWebSocketClient() : impl_(std::make_shared<Impl>()) {
    SSL_CTX_set_min_proto_version(impl_->tls.native_handle(), TLS1_2_VERSION);
    impl_->tls.set_verify_mode(ssl::verify_peer);
}

BeastWebSocketClient::~BeastWebSocketClient() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->handlers = {};
    }
    if (!impl_->thread.joinable()) return;
    impl_->ioc.stop();
    if (std::this_thread::get_id() == impl_->thread.get_id()) impl_->thread.detach(); // the thread owns impl_ too
    else impl_->thread.join();
}

void BeastWebSocketClient::SetHandlers(WebSocketHandlers handlers) {
    std::lock_guard lock(impl_->mutex);
    impl_->handlers = std::move(handlers);
}

bool BeastWebSocketClient::ParseUrl(const std::string& url, std::string* host, std::string* port, std::string* target) {
    std::string scheme;
    for (char c : url.substr(0, 6)) scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (scheme != "wss://") return false;
    std::string rest = url.substr(6);
    std::size_t slash = rest.find_first_of("/?");
    std::string authority = rest.substr(0, slash);
    *target = slash == std::string::npos ? "/" : rest.substr(slash);
    if (!target->empty() && (*target)[0] == '?') *target = "/" + *target;
    *port = "443";
    if (!authority.empty() && authority[0] == '[') {
        std::size_t close = authority.find(']');
        if (close == std::string::npos) return false;
        *host = authority.substr(1, close - 1);
        if (close + 1 < authority.size()) {
            if (authority[close + 1] != ':') return false;
            *port = authority.substr(close + 2);
        }
    } else {
        std::size_t colon = authority.rfind(':');
        *host = authority.substr(0, colon);
        if (colon != std::string::npos) *port = authority.substr(colon + 1);
    }
    if (host->empty() || port->empty() || port->size() > 5) return false;
    for (char c : *port)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    for (char c : url)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return false;
    return true;
}

void BeastWebSocketClient::ConnectAsync(const std::string& url, const Headers& headers) {
    Impl& impl = *impl_;
    {
        std::lock_guard lock(impl.mutex);
        if (impl.state != WebSocketState::Idle)
            return Log::Warning("WebSocket: this client was already connected; make a new one");
        impl.state = WebSocketState::Connecting;
    }
    std::string error;
    if (!ParseUrl(url, &impl.host, &impl.port, &impl.target)) error = "not a wss:// address: '" + url + "'";
    for (const auto& [name, value] : headers)
        if (error.empty() && !IsSafeHeader(name, value))
            error = "header '" + name + "' has characters a header cannot hold";
    impl.headers = headers;

    if (!error.empty()) {
        // Reported on the client's own thread, like every other event.
        net::post(impl.ioc, [&impl, error] { impl.Fail(error, net::error::invalid_argument); });
    } else {
        std::string ca = TlsSettings::CaFile();
        boost::system::error_code ec;
        if (ca.empty()) impl.tls.set_default_verify_paths(ec);
        else impl.tls.load_verify_file(ca, ec);
        if (ec) Log::Warning("WebSocket: cannot load CA certificates '" + ca + "': " + ec.message());
        net::post(impl.ioc, [&impl] { impl.Start(); });
    }
    impl.work.emplace(impl.ioc.get_executor());
    impl.thread = std::thread([self = impl_] { self->ioc.run(); });
}

bool BeastWebSocketClient::Send(const std::string& text) {
    Impl& impl = *impl_;
    std::lock_guard lock(impl.mutex);
    if (impl.state != WebSocketState::Open || impl.queue.size() >= MAX_QUEUED_MESSAGES) return false;
    impl.queue.push_back(text);
    if (!impl.writing) {
        impl.writing = true;
        net::post(impl.ioc, [&impl] { impl.Write(); });
    }
    return true;
}

void BeastWebSocketClient::CloseAsync(int code, const std::string& reason) {
    Impl& impl = *impl_;
    {
        std::lock_guard lock(impl.mutex);
        if (impl.state != WebSocketState::Open && impl.state != WebSocketState::Connecting) return;
    }
    net::post(impl.ioc, [&impl, code, reason] { impl.Close(code, reason); });
}

WebSocketState BeastWebSocketClient::State() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->state;
}

} // namespace engine
