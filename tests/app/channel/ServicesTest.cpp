// The realtime channel against a fake server: the connection, the built-in channels, frames that
// are no push, registered channels, and the end of a connection with and without Release().
#include "app/overlays/OverlayFixture.h"

#include "Scripts/Network/Services.h"
#include "Scripts/Utils/Lang.h"
#include "Scripts/Utils/Utils.h"

#include <string>
#include <vector>

namespace {

// Each test starts from a channel that is already signed in and open. SetUp() points the client at
// a fake address, starts it and plays the server's acceptance, so tests speak for the server
// through `connection` and for the user through Confirm().
class ServicesTest : public OverlayTest {
protected:
    void SetUp() override {
        OverlayTest::SetUp();
        ASSERT_TRUE(Lang::Instance()->LoadAsset("Chinese"));
        // The address and the authorization are in place before Init(), because the connection it
        // makes is expected to carry both.
        Define::WEBSOCKET_URL = "wss://push.test:8009/train";
        Restful::Instance()->SetAuthorization("Bearer abc123");
        services = Services::Instance();
        services->Init();
        // Taken right after Init(), so this is the connection just made. A later Init() after
        // Release() makes a second one, which this pointer does not follow.
        connection = fakes.webSockets.Last();
        ASSERT_TRUE(connection);
        connection->Open();
    }
    // Plays a frame sent by the server. The three steps are needed because handlers run on a
    // following frame, not inside Receive().
    void Push(const std::string& frame, bool binary = false) {
        connection->Receive(frame, binary);
        harness.StepFrames(3);
    }
    void Confirm() {
        TapBox("Panel_Message/Button_Enter");
        harness.StepFrames(3);
    }

    Services* services = nullptr;
    std::shared_ptr<engine::FakeWebSocketConnection> connection;
};

// The second Init() finds the channel in place and must not open another connection, hence the
// count of 1.
TEST_F(ServicesTest, InitConnectsOnceWithTheSignInAndSendGoesOut) {
    services->Init();
    EXPECT_EQ(fakes.webSockets.Connections().size(), 1u);
    EXPECT_EQ(connection->Url(), "wss://push.test:8009/train");
    EXPECT_EQ(connection->Headers(), (engine::WebSocketClient::Headers{{"Authorization", "Bearer abc123"}}));
    EXPECT_TRUE(services->Send("ping"));
    EXPECT_EQ(connection->Sent(), std::vector<std::string>{"ping"});
}

TEST_F(ServicesTest, AMessagePushShowsItsTextAndConfirmingDoesNothingMore) {
    Push(R"({"channel":"S2C_Message","message":"hello"})");
    EXPECT_EQ(BoxText(), "hello");
    Confirm();
    EXPECT_FALSE(MessagePanel::IsShow());
    EXPECT_EQ(fakes.device->QuitCount(), 0);
    EXPECT_TRUE(services->IsConnected());
}

// The first error uses up the callback and leaves the scene alone. The second finds none, so
// confirming it leads to the main scene instead.
TEST_F(ServicesTest, AnErrorPushRunsTheCallbackOnceThenFadesHome) {
    // The overlay goes up first so that its closing by the push can be seen.
    LoadingPanel::Show();
    harness.StepFrames(2);
    int called = 0;
    services->SetErrorCallback([&called] { ++called; });
    Push(R"({"channel":"S2C_Error","message":"bad"})");
    EXPECT_FALSE(LoadingPanel::IsShow());
    EXPECT_EQ(BoxText(), "bad");
    Confirm();
    EXPECT_EQ(called, 1);
    EXPECT_NE(Utils::Instance()->currentSceneName, Define::SCENE_MAIN);

    Push(R"({"channel":"S2C_Error","message":"bad again"})");
    Confirm();
    EXPECT_EQ(called, 1); // the callback was cleared
    EXPECT_EQ(Utils::Instance()->currentSceneName, Define::SCENE_MAIN);
}

TEST_F(ServicesTest, AKickShowsItsTextQuitsOnConfirmationAndTheServersCloseShowsNoDisconnect) {
    LoadingPanel::Show();
    harness.StepFrames(2);
    Push(R"({"channel":"S2C_Kick","message":"signed in elsewhere"})");
    EXPECT_FALSE(LoadingPanel::IsShow());
    // The server closes while the kick box is still up. The queue count of 1 below is that box
    // itself, which shows that the close added no disconnect box behind it.
    connection->Close(1000, "kicked");
    harness.StepFrames(3);
    EXPECT_EQ(BoxText(), "signed in elsewhere");
    EXPECT_EQ(MessagePanel::QueueCount(), 1u);
    Confirm();
    EXPECT_EQ(fakes.device->QuitCount(), 1);
}

TEST_F(ServicesTest, FramesThatAreNoPushAndUnknownChannelsAreDroppedAndTheConnectionGoesOn) {
    // The content is a valid push, so its being binary is the sole reason to drop it.
    Push(R"({"channel":"S2C_Message","message":"binary"})", /*binary=*/true);
    // In order: broken JSON, an array, a bare string, a missing channel, a channel that is a
    // number, a channel nobody registered, bytes that are not valid UTF-8, and an empty frame.
    // None may show a box or end the connection.
    for (const char* frame :
         {"not json", "[1,2]", "\"S2C_Message\"", R"({"message":"no channel"})", R"({"channel":7,"message":"number"})",
          R"({"channel":"S2C_Nothing","message":"x"})", "{\"channel\":\"S2C_Message\",\"message\":\"\xff\xfe\"}", ""})
        Push(frame);
    EXPECT_FALSE(MessagePanel::IsShow());
    EXPECT_EQ(MessagePanel::QueueCount(), 0u);
    EXPECT_TRUE(connection->ClientAlive());
    Push(R"({"channel":"S2C_Message","message":"still here"})");
    EXPECT_EQ(BoxText(), "still here");
}

TEST_F(ServicesTest, ARegisteredChannelGetsTheWholeMessageOnTheMainThreadUntilRemoved) {
    std::vector<engine::JsonValue> got;
    services->RegisterChannel("S2C_Score", [&got](const engine::JsonValue& message, const std::any& args) {
        EXPECT_TRUE(engine::Log::IsMainThread());
        // No extra argument is given at registration, so the handler receives an empty one.
        EXPECT_FALSE(args.has_value());
        got.push_back(message);
    });
    Push(R"({"channel":"S2C_Score","score":12,"extra":{"a":[1]}})");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], engine::JsonValue::parse(R"({"channel":"S2C_Score","score":12,"extra":{"a":[1]}})"));

    // Removed between its arrival and the next frame: not called.
    connection->Receive(R"({"channel":"S2C_Score","score":13})");
    services->UnRegisterChannel("S2C_Score");
    harness.StepFrames(3);
    // Score 14 arrives after the removal, while 13 was already waiting when it happened. Neither
    // may add to the single entry from score 12.
    Push(R"({"channel":"S2C_Score","score":14})");
    EXPECT_EQ(got.size(), 1u);
}

// Release() only asks for the close; the server's side of it comes later through Close(). In
// between, the client already counts as disconnected and refuses to send.
TEST_F(ServicesTest, ReleaseThenCloseShowsNoDisconnectAndInitConnectsAgain) {
    LoadingPanel::Show();
    harness.StepFrames(2);
    services->Release();
    EXPECT_FALSE(services->IsConnected());
    ASSERT_TRUE(connection->CloseRequest());
    EXPECT_EQ(connection->CloseRequest()->first, engine::WebSocketClient::CLOSE_NORMAL);
    EXPECT_FALSE(services->Send("late"));
    connection->Close();
    harness.StepFrames(3);
    EXPECT_EQ(MessagePanel::QueueCount(), 0u);
    EXPECT_FALSE(LoadingPanel::IsShow());
    // Once the close is complete the client object behind the old connection is gone, and the next
    // Init() opens a second connection.
    EXPECT_FALSE(connection->ClientAlive());

    services->Init();
    EXPECT_EQ(fakes.webSockets.Connections().size(), 2u);
}

TEST_F(ServicesTest, AServerThatDropsTheConnectionShowsDisconnectAndConfirmingQuits) {
    // No Release() came before this loss, so it counts as unexpected and brings up the disconnect
    // box, whose confirmation quits.
    connection->Fail("connection reset");
    harness.StepFrames(3);
    EXPECT_EQ(BoxText(), Lang::getString("disconnect"));
    EXPECT_FALSE(services->IsConnected());
    Confirm();
    EXPECT_EQ(fakes.device->QuitCount(), 1);
}

} // namespace
