// Crash reports and the push channel against the real reference server: a signed-in user's error
// is stored without any credential; the server's pushes reach the app's channels over WSS with the
// local CA; a server that goes away shows "disconnect".
#include "app/support/AppTestSupport.h"
#include "Scripts/Client/UserInfo.h"
#include "Scripts/Define.h"
#include "Scripts/MessagePanel.h"
#include "Scripts/Network/Restful.h"
#include "Scripts/Network/Services.h"
#include "Scripts/Network/UploadOutbox.h"
#include "Scripts/Utils/CrashReports.h"
#include "Scripts/Utils/Lang.h"
#include "Scripts/Utils/Utils.h"
#include "core/Log.h"
#include "net/HttpClient.h"
#include "net/TlsSettings.h"
#include "net/WebSocketClient.h"
#include "testing/FakeServices.h"
#include "testing/Harness.h"
#include "ui/Text.h"
#include "server/support/TestServer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using train::testing::HttpsClient;

class RealtimeEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        apptest::ResetAppState();
        // Real requests and WebSockets; the other platform services stay fake.
        engine::HttpClient::SetTransport(nullptr);
        engine::WebSocketClient::SetFactory(nullptr);
        ASSERT_TRUE(server->Started()) << server->Started().Error();
        ASSERT_TRUE(Lang::Instance()->LoadAsset("English"));
        HttpsClient client = server->Client();
        bearer = train::testing::RegisterUser(client, "pusher");
        ASSERT_FALSE(bearer.empty());
        token = bearer.substr(std::string("Bearer ").size());
        ASSERT_TRUE(apptest::PointAppAt(server->RestPort(), server->WsPort(), server->CaFile()));
        Define::InitURL(Define::Taiwan, false);
        UserInfo::Instance()->SetAccount("pusher");
        UserInfo::Instance()->SetAccessToken(token);
        Restful::Instance()->SetAuthorization(bearer);
    }
    void TearDown() override {
        apptest::WaitForRequestWorkers();
        apptest::ResetAppState();
        engine::TlsSettings::ClearCaFile();
    }
    bool Wait(const std::function<bool()>& done, double seconds = 10) {
        return apptest::StepForRealTime(harness, done, seconds);
    }
    std::string BoxText() {
        engine::Node* node = apptest::InScene(harness, "Message", "Panel_Message/Text_Content");
        return node && node->ActiveInHierarchy() ? node->GetComponent<engine::Text>()->text : "";
    }
    /// Connects the app's channel and waits until the server has bound it to the user.
    void Connect() {
        Services::Instance()->Init();
        ASSERT_TRUE(Wait([&] { return server->Server().Pushes().SubscriberCount() == 1; }));
    }

    engine::FakeServices fakes;
    engine::Harness harness{{.echoLog = false}};
    std::unique_ptr<train::testing::TestServer> server = std::make_unique<train::testing::TestServer>();
    std::string bearer;
    std::string token;
};

TEST_F(RealtimeEndToEndTest, AnErrorReachesTheServerAsOneLineWithoutTheUsersCredentials) {
    ASSERT_TRUE(Utils::Instance());
    engine::Log::Error("request failed\nAuthorization: " + bearer + "\naccess_token=" + token);
    ASSERT_TRUE(Wait([&] {
        auto crashes = server->Server().Store().RecentReports("crash", 5);
        return crashes && !crashes->empty() && UploadOutbox::Entries().empty();
    }));
    auto crashes = server->Server().Store().RecentReports("crash", 5);
    ASSERT_EQ(crashes->size(), 1u);
    const train::Report& report = (*crashes)[0];
    EXPECT_EQ(report.message, "request failed\\nAuthorization: ***\\naccess_token=***");
    EXPECT_EQ(report.message.find(token), std::string::npos);
    EXPECT_EQ(report.detail.find(token), std::string::npos);
    EXPECT_FALSE(report.userId.has_value()) << "no Authorization header came with it";
    EXPECT_EQ(report.type, 1);
}

TEST_F(RealtimeEndToEndTest, EachBuiltInPushOfTheServerDoesItsPartAndOthersAreDropped) {
    Connect();
    train::PushHub& hub = server->Server().Pushes();
    const int64_t userId = server->Server().Store().FindAccount("pusher").Value()->userId;

    hub.PushToUser(userId, "S2C_Unknown", "nobody listens");
    hub.PushToUser(userId, Services::S2C_MESSAGE, "maintenance at noon");
    ASSERT_TRUE(Wait([&] { return BoxText() == "maintenance at noon"; }));
    EXPECT_EQ(MessagePanel::QueueCount(), 1u) << "the unknown channel showed nothing";
    MessagePanel::CloseAll();

    int errorCallbacks = 0;
    Services::Instance()->SetErrorCallback([&] { ++errorCallbacks; });
    hub.PushToUser(userId, Services::S2C_ERROR, "the game is closed");
    ASSERT_TRUE(Wait([&] { return BoxText() == "the game is closed"; }));
    MessagePanel::CloseAll();

    hub.PushToUser(userId, Services::S2C_KICK, "bye");
    ASSERT_TRUE(Wait([&] { return BoxText() == "bye"; }));
    EXPECT_EQ(fakes.device->QuitCount(), 0) << "the app quits only on confirmation";
}

TEST_F(RealtimeEndToEndTest, ReleaseClosesQuietlyAndAServerThatGoesAwayShowsDisconnect) {
    Connect();
    Services::Instance()->Release();
    ASSERT_TRUE(Wait([&] { return server->Server().Pushes().SubscriberCount() == 0; }));
    harness.StepFrames(10);
    EXPECT_EQ(MessagePanel::QueueCount(), 0u);

    Connect();
    server.reset(); // the server stops: its sessions end
    ASSERT_TRUE(Wait([&] { return BoxText() == Lang::getString("disconnect"); }, 20));
    EXPECT_FALSE(Services::Instance()->IsConnected());
}

} // namespace
