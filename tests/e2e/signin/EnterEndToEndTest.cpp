// "enter" against the real reference server, which goes down just as the app sends it: the
// stored login stays, the app says it cannot reach the server (or that there is no network)
// and offers to try again; the next start with the server up signs in with that login.
//
// Requests, downloads, the stored settings and the credential store are the real ones; the
// device, permissions and notifications stay fakes.
#include "app/support/AppTestSupport.h"
#include "Scripts/Client/UserInfo.h"
#include "Scripts/Define.h"
#include "Scripts/HomePanel.h"
#include "Scripts/LoadingPanel.h"
#include "Scripts/MessagePanel.h"
#include "Scripts/Network/Restful.h"
#include "Scripts/Utils/Lang.h"
#include "net/Fetch.h"
#include "net/HttpClient.h"
#include "net/TlsSettings.h"
#include "platform/SecureStore.h"
#include "platform/Settings.h"
#include "testing/FakeServices.h"
#include "testing/Harness.h"
#include "testing/InputDriver.h"
#include "ui/Text.h"
#include "e2e/support/FaultTransport.h"
#include "e2e/support/SignedInAppTest.h"
#include "server/support/ServerProcess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace {

using train::testing::HttpsClient;
using train::testing::ServerProcess;
using train::testing::TempFolder;

class EnterEndToEndTest : public e2etest::SignedInAppTest {
protected:
    void TearDown() override {
        SignedInAppTest::TearDown();
        engine::HttpClient::SetTransport(nullptr); // the test's failing transport
    }
    /// A new process on the same device, pointed at `server`: storage read back from disk.
    void StartApp(const ServerProcess& server) {
        apptest::WaitForRequestWorkers();
        engine::Settings::Current().Flush();
        apptest::ResetAppState();
        harness.RestartEngine();
        engine::Settings::ResetCurrent();
        engine::SecureStore::ResetCurrent();
        ASSERT_TRUE(apptest::PointAppAt(server.restPort, server.wsPort, server.caFile));
    }
    /// The login a successful sign-in stores.
    static void StoreLogin(const std::string& account, const std::string& bearer) {
        engine::SecureStore::Current().SetString("access_token", bearer.substr(std::string("Bearer ").size()));
        engine::SecureStore::Current().SetString("authorization", bearer);
        engine::Settings::Current().SetString("account", account);
        engine::SecureStore::Current().Flush();
        engine::Settings::Current().Flush();
    }

    bool Wait(const std::function<bool()>& done, double realSeconds = 30) {
        return apptest::StepForRealTime(harness, done, realSeconds);
    }
    engine::Node* InScene(const char* scene, const std::string& path) { return apptest::InScene(harness, scene, path); }
    /// Waits for the next message box and returns its text ("<no box>" when none came).
    std::string NextBox(double realSeconds = 30) {
        Wait([this] { return MessagePanel::IsShow() && InScene("Message", "Panel_Message/Text_Content"); },
             realSeconds);
        auto* text = apptest::InSceneComponent<engine::Text>(harness, "Message", "Panel_Message/Text_Content");
        return text ? text->text : "<no box>";
    }
    void Press(const char* button) {
        harness.StepFrames(2);
        engine::Node* node = InScene("Message", std::string("Panel_Message/") + button);
        ASSERT_TRUE(node && node->ActiveInHierarchy()) << button;
        input.Tap(engine::InputDriver::CenterOf(node));
        harness.StepFrames(3);
    }
    void ExpectLoginKept(const std::string& bearer) {
        const std::string accessToken = bearer.substr(std::string("Bearer ").size());
        EXPECT_EQ(UserInfo::Instance()->AccessToken(), accessToken);
        EXPECT_EQ(engine::SecureStore::Current().GetString("access_token"), accessToken);
        EXPECT_EQ(engine::Settings::Current().GetString("account"), "keeper");
        EXPECT_FALSE(harness.Scenes().IsLoaded(Define::SCENE_LAUNCH));
        EXPECT_FALSE(HomePanel::Hand().isInit);
    }

    TempFolder serverData;
};

TEST_F(EnterEndToEndTest, EnterWithTheServerDownKeepsTheLoginAndTheNextStartSignsIn) {
    std::string bearer;
    {
        ServerProcess server(serverData.Path());
        ASSERT_GT(server.restPort, 0) << server.Text();
        HttpsClient client(server.caFile, server.restPort);
        bearer = train::testing::RegisterUser(client, "keeper");
        ASSERT_FALSE(bearer.empty());
        StartApp(server);
        StoreLogin("keeper", bearer);
        StartApp(server);
        // The server goes down the moment the app sends "enter".
        auto transport = std::make_shared<e2etest::FaultTransport>();
        auto stopped = std::make_shared<std::atomic<bool>>(false);
        transport->before = [&server, stopped](const engine::HttpRequest& request) {
            if (request.url.ends_with("/enter") && !stopped->exchange(true)) server.Stop();
        };
        engine::HttpClient::SetTransport(transport);

        ASSERT_TRUE(harness.Boot(Define::SCENE_MAIN));
        EXPECT_EQ(NextBox(), Lang::getString("server_timeout"));
        EXPECT_TRUE(*stopped);
        ExpectLoginKept(bearer);

        // Trying again without a network says so; the login still stays.
        fakes.device->SetReachable(false);
        Press("Button_Ok");
        EXPECT_EQ(NextBox(), Lang::getString("no_network"));
        ExpectLoginKept(bearer);
    }

    // The next start, with the server up again, signs in with the stored login.
    ServerProcess server(serverData.Path());
    ASSERT_GT(server.restPort, 0) << server.Text();
    fakes.device->SetReachable(true);
    StartApp(server);
    engine::HttpClient::SetTransport(nullptr);
    ASSERT_TRUE(harness.Boot(Define::SCENE_MAIN));
    EXPECT_EQ(NextBox(), "keeper " + Lang::getString("enter_hi"));
    ASSERT_TRUE(Wait([] { return HomePanel::Hand().isInit; }));
    EXPECT_EQ(UserInfo::Instance()->Account(), "keeper");
    EXPECT_FALSE(harness.Scenes().IsLoaded(Define::SCENE_LAUNCH));
}

} // namespace
