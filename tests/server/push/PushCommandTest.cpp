// The operator's push commands, and the kick of an account's other sessions when the settings ask
// for it.
#include "server/support/TestServer.h"

#include "PushCommand.h"

#include <gtest/gtest.h>

#include <thread>

namespace train::testing {
namespace {

using namespace std::chrono_literals;

bool WaitForSubscribers(TestServer& server, size_t count) {
    for (int i = 0; i < 200; ++i) {
        if (server.Server().Pushes().SubscriberCount() == count) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

TEST(PushCommand, PushesToAnAccountsSessionsOrToEveryoneAndRefusesBadLines) {
    TestServer server;
    ASSERT_TRUE(server.Started()) << server.Started().Error();
    HttpsClient http = server.Client();
    const std::string token = RegisterUser(http, "listener");
    WsClient bound(server.CaFile(), server.WsPort(), "/train", token);
    WsClient anonymous(server.CaFile(), server.WsPort());
    ASSERT_TRUE(WaitForSubscribers(server, 2));
    TrainStore& store = server.Server().Store();
    PushHub& hub = server.Server().Pushes();

    auto sent = PushCommand::Run("push listener S2C_Error   the server restarts soon  \r", store, hub);
    ASSERT_TRUE(sent) << sent.Error();
    EXPECT_EQ(*sent, 1u);
    EXPECT_EQ(bound.Read(2s), R"({"channel":"S2C_Error","message":"the server restarts soon"})");
    EXPECT_FALSE(anonymous.Read(200ms).has_value());

    sent = PushCommand::Run("broadcast S2C_Message hello \"all\"", store, hub);
    ASSERT_TRUE(sent) << sent.Error();
    EXPECT_EQ(*sent, 2u);
    EXPECT_EQ(anonymous.Read(2s), R"({"channel":"S2C_Message","message":"hello \"all\""})");
    EXPECT_EQ(bound.Read(2s), R"({"channel":"S2C_Message","message":"hello \"all\""})");

    const struct {
        const char* line;
        const char* error;
    } refused[] = {
        {"", "usage"},
        {"push", "usage"},
        {"push listener", "usage"},
        {"broadcast", "usage"},
        {"shout S2C_Message hi", "usage"},
        {"push nobody S2C_Kick bye", "no account 'nobody'"},
    };
    for (const auto& c : refused) {
        auto result = PushCommand::Run(c.line, store, hub);
        ASSERT_FALSE(result) << c.line;
        EXPECT_NE(result.Error().find(c.error), std::string::npos) << c.line << ": " << result.Error();
    }
    EXPECT_FALSE(bound.Read(200ms).has_value());
}

TEST(PushCommand, WithKickOtherDevicesASignInKicksTheAccountsOtherSessions) {
    auto parsed = ServerSettings::Parse({"--kick-other-devices"});
    ASSERT_TRUE(parsed) << parsed.Error();
    EXPECT_TRUE(parsed->kickOtherDevices);
    EXPECT_FALSE(ServerSettings::Parse({})->kickOtherDevices);

    TestServer server{"", [](ServerSettings& s) { s.kickOtherDevices = true; }};
    ASSERT_TRUE(server.Started()) << server.Started().Error();
    HttpsClient http = server.Client();
    const std::string token = RegisterUser(http, "twice");
    WsClient first(server.CaFile(), server.WsPort(), "/train", token);
    ASSERT_TRUE(WaitForSubscribers(server, 1));

    HttpAnswer login = http.PostJson("/login", {{"account", "twice"}, {"password", "secret1"}}, "", "en");
    ASSERT_TRUE(login.json.contains("access_token"));
    WsClient second(server.CaFile(), server.WsPort(), "/train",
                    "Bearer " + login.json["access_token"].get<std::string>());
    EXPECT_EQ(
        first.Read(2s),
        R"({"channel":"S2C_Kick","message":"Your account has signed in on another device; this app closes now."})");
    EXPECT_FALSE(second.Read(200ms).has_value()) << "the new sign-in is not kicked";
}

} // namespace
} // namespace train::testing
