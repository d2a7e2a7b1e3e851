// The push connection follows the sign-in: opened after a successful "enter", never after a
// refused one.
#include "app/home/HomeFixture.h"

#include "Scripts/Network/Services.h"

namespace {

TEST_F(HomeTest, ASuccessfulEnterOpensThePushConnectionWithTheSignIn) {
    StoreLogin();
    Open();
    ASSERT_EQ(Bodies("enter").size(), 1u);
    ASSERT_EQ(fakes.webSockets.Connections().size(), 1u);
    const auto connection = fakes.webSockets.Last();
    EXPECT_EQ(connection->Url(), Define::WEBSOCKET_URL);
    EXPECT_EQ(connection->Headers(), (engine::WebSocketClient::Headers{{"Authorization", "Bearer acc-1"}}));
    EXPECT_TRUE(Services::Instance()->IsConnected());
}

TEST_F(HomeTest, ARefusedEnterOpensNoPushConnection) {
    StoreLogin();
    enterAnswer = R"({"errcode": 401, "msg": "expired"})";
    Open();
    ConfirmAllBoxes();
    harness.StepFrames(3);
    EXPECT_TRUE(fakes.webSockets.Connections().empty());
}

} // namespace
