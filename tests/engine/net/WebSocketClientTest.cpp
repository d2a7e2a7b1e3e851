#include "support/TestTlsServer.h"

#include "net/BeastWebSocketClient.h"
#include "net/TlsSettings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace engine;

namespace {

// Collects the events of one client (they arrive on the client's thread).
struct Events {
    std::mutex mutex;
    std::condition_variable changed;
    bool opened = false;
    std::vector<std::pair<std::string, bool>> messages;
    std::vector<std::string> errors;
    std::vector<std::pair<int, std::string>> closes;
    std::thread::id handlerThread;

    WebSocketHandlers Handlers() {
        return {[this] { Note([&] { opened = true; }); },
                [this](const std::string& data, bool binary) { Note([&] { messages.emplace_back(data, binary); }); },
                [this](int code, const std::string& reason) { Note([&] { closes.emplace_back(code, reason); }); },
                [this](const std::string& error) { Note([&] { errors.push_back(error); }); }};
    }
    template <class F> void Note(F f) {
        std::lock_guard lock(mutex);
        f();
        handlerThread = std::this_thread::get_id();
        changed.notify_all();
    }
    template <class P> bool WaitFor(P predicate) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), predicate);
    }
};

class WebSocketClientTest : public ::testing::Test {
protected:
    void SetUp() override { TlsSettings::SetCaFile(server.CaFile()); }
    void TearDown() override { TlsSettings::ClearCaFile(); }
    testnet::TestTlsServer server;
};

TEST_F(WebSocketClientTest, EchoesTextOnItsOwnThreadAndClosesCleanly) {
    Events events;
    BeastWebSocketClient client;
    client.SetHandlers(events.Handlers());
    EXPECT_FALSE(client.Send("too early"));
    client.ConnectAsync(server.WssUrl("/ws"), {{"Authorization", "Bearer t"}});
    ASSERT_TRUE(events.WaitFor([&] { return events.opened || !events.closes.empty(); }));
    ASSERT_TRUE(events.opened) << (events.errors.empty() ? "" : events.errors[0]);
    EXPECT_EQ(client.State(), WebSocketState::Open);

    EXPECT_TRUE(client.Send(R"({"channel":"C2S","n":1})"));
    EXPECT_TRUE(client.Send("二"));
    ASSERT_TRUE(events.WaitFor([&] { return events.messages.size() == 2; }));
    EXPECT_EQ(events.messages[0], std::make_pair(std::string(R"({"channel":"C2S","n":1})"), false));
    EXPECT_EQ(events.messages[1].first, "二");
    EXPECT_NE(events.handlerThread, std::this_thread::get_id());

    client.CloseAsync();
    ASSERT_TRUE(events.WaitFor([&] { return !events.closes.empty(); }));
    EXPECT_EQ(events.closes[0].first, WebSocketClient::CLOSE_NORMAL);
    EXPECT_TRUE(events.errors.empty());
    EXPECT_EQ(client.State(), WebSocketState::Closed);
    EXPECT_FALSE(client.Send("after close"));
}

TEST_F(WebSocketClientTest, ReportsTheServersCloseCodeAndReasonOnce) {
    Events events;
    BeastWebSocketClient client;
    client.SetHandlers(events.Handlers());
    client.ConnectAsync(server.WssUrl("/ws"));
    ASSERT_TRUE(events.WaitFor([&] { return events.opened; }));
    client.Send("close-me");
    ASSERT_TRUE(events.WaitFor([&] { return !events.closes.empty(); }));
    client.CloseAsync(); // already closed: nothing more happens
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::lock_guard lock(events.mutex);
    ASSERT_EQ(events.closes.size(), 1u);
    EXPECT_EQ(events.closes[0], std::make_pair(4000, std::string("bye")));
    EXPECT_TRUE(events.errors.empty());
}

TEST_F(WebSocketClientTest, FailuresGiveAnErrorThenAnAbnormalClose) {
    struct Case {
        const char* name;
        std::string url;
        bool trustServer;
        WebSocketClient::Headers headers;
    };
    const Case cases[] = {
        {"refused", "wss://127.0.0.1:" + std::to_string(testnet::TestTlsServer::ClosedPort()) + "/ws", true, {}},
        {"untrusted certificate", server.WssUrl("/ws"), false, {}},
        {"plain ws address", "ws://127.0.0.1:" + std::to_string(server.Port()) + "/ws", true, {}},
        {"header with a line break", server.WssUrl("/ws"), true, {{"X-A", "1\r\nX-B: 2"}}},
    };
    for (const auto& c : cases) {
        TlsSettings::SetCaFile(c.trustServer ? server.CaFile() : std::filesystem::path());
        Events events;
        BeastWebSocketClient client;
        client.SetHandlers(events.Handlers());
        client.ConnectAsync(c.url, c.headers);
        ASSERT_TRUE(events.WaitFor([&] { return !events.closes.empty(); })) << c.name;
        EXPECT_FALSE(events.opened) << c.name;
        EXPECT_EQ(events.errors.size(), 1u) << c.name;
        EXPECT_EQ(events.closes[0].first, WebSocketClient::CLOSE_ABNORMAL) << c.name;
    }
}

TEST_F(WebSocketClientTest, DestroyingAnOpenClientStopsItsThread) {
    Events events;
    {
        BeastWebSocketClient client;
        client.SetHandlers(events.Handlers());
        client.ConnectAsync(server.WssUrl("/ws"));
        ASSERT_TRUE(events.WaitFor([&] { return events.opened; }));
    }
    std::lock_guard lock(events.mutex);
    EXPECT_TRUE(events.closes.empty()); // no handler runs once the destructor returned
}

TEST(WebSocketUrl, ParsesWssAddressesOnly) {
    struct Case {
        const char* url;
        bool ok;
        const char* host;
        const char* port;
        const char* target;
    };
    const Case cases[] = {
        {"wss://example.test:8009/train", true, "example.test", "8009", "/train"},
        {"WSS://example.test", true, "example.test", "443", "/"},
        {"wss://[::1]:9000/a?b=1", true, "::1", "9000", "/a?b=1"},
        {"wss://h?x=1", true, "h", "443", "/?x=1"},
        {"ws://example.test/train", false, "", "", ""},
        {"wss://:8009/train", false, "", "", ""},
        {"wss://h:80a/", false, "", "", ""},
        {"wss://h/a b", false, "", "", ""},
    };
    for (const auto& c : cases) {
        std::string host, port, target;
        bool ok = BeastWebSocketClient::ParseUrl(c.url, &host, &port, &target);
        EXPECT_EQ(ok, c.ok) << c.url;
        if (!c.ok || !ok) continue;
        EXPECT_EQ(host, c.host) << c.url;
        EXPECT_EQ(port, c.port) << c.url;
        EXPECT_EQ(target, c.target) << c.url;
    }
}

} // namespace
