#include "server/support/TestServer.h"

#include <gtest/gtest.h>

#include <thread>

namespace train::testing {
namespace {

using namespace std::chrono_literals;

class Push : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.Started()) << server.Started().Error(); }

    /// Waits until `count` sessions are registered (the upgrade completes on the server's threads).
    bool WaitForSubscribers(size_t count) {
        for (int i = 0; i < 200; ++i) {
            if (server.Server().Pushes().SubscriberCount() == count) return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

    TestServer server{"", [](ServerSettings& s) { s.wsPingSeconds = 1; }};
};

TEST_F(Push, APushReachesEveryConnectedClientAsATextFrame) {
    WsClient first(server.CaFile(), server.WsPort());
    WsClient second(server.CaFile(), server.WsPort());
    ASSERT_TRUE(first.IsOpen() && second.IsOpen());
    ASSERT_TRUE(WaitForSubscribers(2));
    EXPECT_EQ(server.Server().Pushes().Broadcast(PushHub::MESSAGE, "維護通知 at 22:00"), 2u);
    const std::string expected = R"({"channel":"S2C_Message","message":"維護通知 at 22:00"})";
    EXPECT_EQ(first.Read(2s), expected);
    EXPECT_EQ(second.Read(2s), expected);
}

TEST_F(Push, FramesFromTheClientAreIgnoredAndTheConnectionStays) {
    WsClient client(server.CaFile(), server.WsPort());
    ASSERT_TRUE(client.IsOpen());
    ASSERT_TRUE(WaitForSubscribers(1));
    client.SendBinary(std::string("\x00\x01\xff", 3));
    client.SendText("{\"channel\":\"anything\"}");
    client.SendText("not json at all");
    server.Server().Pushes().Broadcast(PushHub::ERROR, "after the frames");
    EXPECT_EQ(client.Read(2s), R"({"channel":"S2C_Error","message":"after the frames"})");
    EXPECT_EQ(server.Server().Pushes().SubscriberCount(), 1u);
}

TEST_F(Push, AnIdleConnectionIsKeptAliveByPings) {
    WsClient client(server.CaFile(), server.WsPort());
    ASSERT_TRUE(client.IsOpen());
    ASSERT_TRUE(WaitForSubscribers(1));
    // Without pings the server would close after 2 s of silence; the client answers them while it reads.
    EXPECT_FALSE(client.Read(3s).has_value());
    EXPECT_TRUE(client.IsOpen());
    server.Server().Pushes().Broadcast(PushHub::MESSAGE, "still here");
    EXPECT_EQ(client.Read(2s), R"({"channel":"S2C_Message","message":"still here"})");
}

TEST_F(Push, OnlyTheTrainPathUpgrades) {
    WsClient wrong(server.CaFile(), server.WsPort(), "/other");
    EXPECT_FALSE(wrong.IsOpen());
}

TEST_F(Push, ASignedInClientHearsOfAnotherSignInAndOfItsAccountsDeletion) {
    HttpsClient http = server.Client();
    std::string token = RegisterUser(http, "listener");
    WsClient bound(server.CaFile(), server.WsPort(), "/train", token);
    WsClient anonymous(server.CaFile(), server.WsPort());
    ASSERT_TRUE(bound.IsOpen() && anonymous.IsOpen());
    ASSERT_TRUE(WaitForSubscribers(2));

    HttpAnswer login = http.PostJson("/login", {{"account", "listener"}, {"password", "secret1"}}, "", "en");
    ASSERT_TRUE(login.json.contains("access_token"));
    EXPECT_EQ(bound.Read(2s),
              R"({"channel":"S2C_Message","message":"Your account has just signed in on another device."})");
    std::string second = "Bearer " + login.json["access_token"].get<std::string>();
    ASSERT_EQ(http.Post("/delete", "", second, "en").json, Json::object());
    EXPECT_EQ(bound.Read(2s), R"({"channel":"S2C_Kick","message":"This account has been deleted."})");
    EXPECT_FALSE(anonymous.Read(300ms).has_value()) << "pushes for a user reach only that user";
}

// Several processes serve one PostgreSQL database: a push made by one reaches the sessions
// connected to another, and only those of its own deployment (schema).
TEST(PushOnPostgres, APushReachesSessionsOfEveryProcessOfTheDeployment) {
    PostgresSchema schema;
    PostgresSchema otherDeployment;
    if (!schema.Configured()) GTEST_SKIP() << "TRAIN_TEST_PG is not set: no PostgreSQL to test against";
    ASSERT_FALSE(schema.Url().empty()) << schema.Error();
    TestServer first(schema.Url());
    TestServer second(schema.Url());
    TestServer elsewhere(otherDeployment.Url());
    ASSERT_TRUE(first.Started() && second.Started() && elsewhere.Started()) << first.Started().Error();

    HttpsClient http = first.Client();
    std::string token = RegisterUser(http, "roaming");
    WsClient onSecond(second.CaFile(), second.WsPort(), "/train", token);
    WsClient anonymousOnSecond(second.CaFile(), second.WsPort());
    WsClient onElsewhere(elsewhere.CaFile(), elsewhere.WsPort());
    ASSERT_TRUE(onSecond.IsOpen() && anonymousOnSecond.IsOpen() && onElsewhere.IsOpen());
    for (int i = 0; i < 200 && second.Server().Pushes().SubscriberCount() < 2; ++i) std::this_thread::sleep_for(10ms);

    HttpAnswer login = http.PostJson("/login", {{"account", "roaming"}, {"password", "secret1"}}, "", "en");
    ASSERT_TRUE(login.json.contains("access_token"));
    EXPECT_EQ(onSecond.Read(3s),
              R"({"channel":"S2C_Message","message":"Your account has just signed in on another device."})");
    EXPECT_FALSE(anonymousOnSecond.Read(300ms).has_value()) << "pushes for a user reach only that user";

    first.Server().Pushes().Broadcast(PushHub::MESSAGE, "maintenance at noon");
    EXPECT_EQ(anonymousOnSecond.Read(3s), R"({"channel":"S2C_Message","message":"maintenance at noon"})");
    EXPECT_FALSE(onElsewhere.Read(300ms).has_value()) << "another deployment hears nothing";
}

} // namespace
} // namespace train::testing
