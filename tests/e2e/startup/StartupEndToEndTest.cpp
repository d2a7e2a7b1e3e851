// The app's start against the real reference server: the first start fetches the catalogue and
// its pictures, a new user registers through the launch screen and lands on the home screen; a
// restart with the stored login goes straight to "enter"; a login the server refuses is cleared
// and the launch screen comes back, where signing in works; without a network the app says so.
//
// Requests, downloads, the stored settings and the credential store are the real ones (in the
// harness's data folder, so a restart reads them back from disk); the device, permissions and
// notifications stay fakes.
#include "app/support/AppTestSupport.h"
#include "Language/LanguageService.h"
#include "Scripts/Client/UserInfo.h"
#include "Scripts/Define.h"
#include "Scripts/HomePanel.h"
#include "Scripts/LoadingPanel.h"
#include "Scripts/MessagePanel.h"
#include "Scripts/Network/Restful.h"
#include "Scripts/Utils/Lang.h"
#include "Scripts/Utils/Singleton.h"
#include "Scripts/Utils/SystemManager.h"
#include "net/Fetch.h"
#include "net/HttpClient.h"
#include "net/TlsSettings.h"
#include "platform/Files.h"
#include "platform/SecureStore.h"
#include "platform/Settings.h"
#include "testing/FakeServices.h"
#include "testing/Harness.h"
#include "testing/InputDriver.h"
#include "ui/Dropdown.h"
#include "ui/InputField.h"
#include "ui/Text.h"
#include "ui/Toggle.h"
#include "ErrorMessages.h"
#include "e2e/support/ScreenDriver.h"
#include "server/support/TestServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

namespace {

namespace fs = std::filesystem;

class StartupEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetApp();
        ASSERT_TRUE(server.Started()) << server.Started().Error();
        UseRealStorage();
        engine::HttpClient::SetTransport(nullptr);
        engine::Fetch::SetTransport(nullptr);
        ASSERT_TRUE(apptest::PointAppAt(server.RestPort(), server.WsPort(), server.CaFile()));
    }
    void TearDown() override {
        WaitForWorkers();
        ResetApp();
        engine::TlsSettings::ClearCaFile();
    }

    static void WaitForWorkers() { apptest::WaitForRequestWorkers(); }
    static void ResetApp() { apptest::ResetAppState(); }
    /// The settings and the credential store on disk in the harness's data folder, opened afresh.
    static void UseRealStorage() {
        engine::Settings::ResetCurrent();
        engine::SecureStore::ResetCurrent();
    }
    /// A new process on the same device: every manager and hand-over value forgotten, storage
    /// read back from disk, the deployment settings applied again.
    void Restart() {
        WaitForWorkers();
        engine::Settings::Current().Flush();
        ResetApp();
        harness.RestartEngine();
        UseRealStorage();
        Define::Deployment deployment;
        deployment.restfulPort = std::to_string(server.RestPort());
        ASSERT_TRUE(Define::SetDeployment(deployment));
    }

    // [SECTION] stepping: answers come in real time, so frames run with short real pauses
    bool Wait(const std::function<bool()>& done, double realSeconds = 30) { return screen.Wait(done, realSeconds); }
    bool Settled() { return screen.Settled(); }
    engine::Node* InScene(const char* scene, const std::string& path) { return screen.InScene(scene, path); }
    template <class T> T* Get(const char* scene, const std::string& path) { return screen.Get<T>(scene, path); }
    void Tap(const char* scene, const std::string& path) { screen.Tap(scene, path); }
    std::string NextBox(double realSeconds = 10) { return screen.NextBox(realSeconds); }
    void ConfirmBox() { screen.ConfirmBox(); }
    /// Confirms the boxes that come up (greeting, news) until none is left.
    void ConfirmBoxes() { screen.ConfirmBoxes(); }
    bool HomeShown() {
        engine::Node* root = InScene(Define::SCENE_MAIN, "");
        return root && root->ActiveInHierarchy() && !harness.Scenes().IsLoaded(Define::SCENE_LAUNCH);
    }
    std::string AccountText() {
        auto* text = Get<engine::Text>(Define::SCENE_MAIN, "Panel/Panel_Home/Text_Account");
        return text ? text->text : "<no text>";
    }

    void Type(const std::string& path, const std::string& text) {
        auto* field = Get<engine::InputField>(Define::SCENE_LAUNCH, "Panel/" + path);
        ASSERT_TRUE(field) << path;
        field->SetText(text);
    }
    /// Registers `account` through the launch screen's two registration pages.
    void RegisterThroughTheScreen(const std::string& account) {
        Tap(Define::SCENE_LAUNCH, "Panel/Image_Login/Button_Register");
        harness.StepSeconds(0.5);
        Type("Image_Register/InputField_Account", account);
        Type("Image_Register/InputField_Password", "memo1234");
        Tap(Define::SCENE_LAUNCH, "Panel/Image_Register/Toggle_Privacy/Background");
        EXPECT_TRUE(Get<engine::Toggle>(Define::SCENE_LAUNCH, "Panel/Image_Register/Toggle_Privacy")->IsOn());
        Tap(Define::SCENE_LAUNCH, "Panel/Image_Register/Button_Next");
        ASSERT_TRUE(Wait([this] { return Settled(); }));
        EXPECT_EQ(NextBox(), LanguageService::Instance().GetStringByKey("UILaunch.TextProfileHint", "?"));
        ConfirmBox();
        harness.StepSeconds(0.5);
        Tap(Define::SCENE_LAUNCH, "Panel/Image_Register_2/Toggle_2");
        Get<engine::Dropdown>(Define::SCENE_LAUNCH, "Panel/Image_Register_2/Dropdown_Year")->SetValue(40);
        Get<engine::Dropdown>(Define::SCENE_LAUNCH, "Panel/Image_Register_2/Dropdown_Education")->SetValue(6);
        Tap(Define::SCENE_LAUNCH, "Panel/Image_Register_2/Button_Register");
    }

    train::testing::TestServer server{
        "", [](train::ServerSettings& settings) {
            settings.catalogueDir = (fs::path(TRAIN_SOURCE_ASSETS).parent_path() / "server" / "catalogue").string();
        }};
    engine::FakeServices fakes;
    engine::Harness harness{{.echoLog = false}};
    engine::InputDriver input{harness};
    e2etest::ScreenDriver screen{harness, input};
};

TEST_F(StartupEndToEndTest, AFirstStartRegistersEntersAndARestartKeepsTheLogin) {
    ASSERT_TRUE(harness.Boot(Define::SCENE_MAIN));
    ASSERT_TRUE(Wait([this] { return harness.Scenes().IsLoaded(Define::SCENE_LAUNCH) && !LoadingPanel::IsShow(); }));

    // The catalogue came with "update" and its pictures are in the download folder.
    EXPECT_FALSE(SystemManager::Instance()->GetGameData(0).caption.empty());
    EXPECT_NE(engine::Settings::Current().GetString(Define::PP_DataVersion), "");
    int pictures = 0;
    for (const auto& [index, data] : SystemManager::Instance()->gameDataDict)
        for (const std::string& image : data.images.value_or(std::vector<std::string>{})) {
            EXPECT_TRUE(fs::exists(Define::DOWNLOAD_PATH() + image)) << image;
            ++pictures;
        }
    EXPECT_GT(pictures, 0);
    EXPECT_FALSE(InScene(Define::SCENE_MAIN, "")->ActiveSelf()) << "the home waits hidden under the launch screen";

    RegisterThroughTheScreen("newbie_01");
    EXPECT_EQ(NextBox(), Lang::getString("register_success"));
    ConfirmBox();
    EXPECT_EQ(NextBox(), "newbie_01 " + Lang::getString("enter_hi_new")) << "a new user is not welcomed back";
    ConfirmBoxes(); // the greeting and the first news
    ASSERT_TRUE(Wait([this] { return HomePanel::Hand().isInit && Settled(); }));
    EXPECT_TRUE(HomeShown());
    EXPECT_EQ(AccountText(), "ID: newbie_01");
    EXPECT_FALSE(engine::SecureStore::Current().GetString("access_token").empty());
    EXPECT_FALSE(engine::Settings::Current().Has("access_token")) << "tokens only in the credential store";

    // A restart: the stored login goes straight to "enter"; the cached catalogue needs no download.
    const std::string versions = engine::Settings::Current().GetString(Define::PP_DataVersion);
    Restart();
    ASSERT_TRUE(harness.Boot(Define::SCENE_MAIN));
    bool launchSeen = false;
    ASSERT_TRUE(Wait([&] {
        launchSeen = launchSeen || harness.Scenes().IsLoaded(Define::SCENE_LAUNCH);
        return HomePanel::Hand().isInit && Settled();
    }));
    EXPECT_FALSE(launchSeen);
    EXPECT_EQ(UserInfo::Instance()->Account(), "newbie_01");
    EXPECT_EQ(NextBox(), "newbie_01 " + Lang::getString("enter_hi"));
    ConfirmBoxes();
    EXPECT_TRUE(HomeShown());
    EXPECT_EQ(AccountText(), "ID: newbie_01");
    EXPECT_EQ(engine::Settings::Current().GetString(Define::PP_DataVersion), versions);
    EXPECT_FALSE(SystemManager::Instance()->GetGameData(0).caption.empty()) << "the cached catalogue";
}

TEST_F(StartupEndToEndTest, ARefusedEnterClearsTheLoginAndTheLaunchScreenSignsInAgain) {
    train::testing::HttpsClient client = server.Client();
    ASSERT_FALSE(train::testing::RegisterUser(client, "returning", "1975", "secret1").empty());
    engine::SecureStore::Current().SetString("access_token", "not-a-token-the-server-knows");
    engine::SecureStore::Current().SetString("authorization", "Bearer not-a-token-the-server-knows");
    engine::Settings::Current().SetString("account", "returning");

    ASSERT_TRUE(harness.Boot(Define::SCENE_MAIN));
    EXPECT_EQ(NextBox(30), train::ErrorText(train::ErrorCode::NotSignedIn, train::Language::Chinese))
        << "the server's own message";
    EXPECT_EQ(UserInfo::Instance()->AccessToken(), "");
    EXPECT_EQ(engine::SecureStore::Current().GetString("access_token"), "");
    EXPECT_FALSE(HomePanel::Hand().isInit);
    ConfirmBox();
    ASSERT_TRUE(Wait([this] { return harness.Scenes().IsLoaded(Define::SCENE_LAUNCH); }));
    EXPECT_FALSE(InScene(Define::SCENE_MAIN, "")->ActiveSelf());

    // A wrong password shows the server's own message; the right one signs in.
    Type("Image_Login/InputField_Account", "returning");
    Type("Image_Login/InputField_Password", "wrong-one");
    Tap(Define::SCENE_LAUNCH, "Panel/Image_Login/Button_Login");
    EXPECT_EQ(NextBox(30), train::ErrorText(train::ErrorCode::WrongPassword, train::Language::Chinese));
    ConfirmBox();
    EXPECT_TRUE(harness.Scenes().IsLoaded(Define::SCENE_LAUNCH));
    Type("Image_Login/InputField_Password", "secret1");
    Tap(Define::SCENE_LAUNCH, "Panel/Image_Login/Button_Login");
    EXPECT_EQ(NextBox(30), "returning " + Lang::getString("enter_hi"));
    ConfirmBoxes();
    ASSERT_TRUE(Wait([this] { return HomePanel::Hand().isInit && Settled(); }));
    EXPECT_TRUE(HomeShown());
    EXPECT_EQ(AccountText(), "ID: returning");
    EXPECT_EQ(Restful::Instance()->Authorization(), "Bearer " + UserInfo::Instance()->AccessToken());
}

TEST_F(StartupEndToEndTest, WithoutANetworkTheAppSaysSoAndQuitsOnOk) {
    fakes.device->SetReachable(false);
    ASSERT_TRUE(harness.Boot(Define::SCENE_MAIN));
    EXPECT_EQ(NextBox(), Lang::getString("no_network"));
    EXPECT_EQ(Define::RESTFUL_URL, "");
    EXPECT_EQ(engine::Settings::Current().GetString(Define::PP_DataVersion), "") << "nothing was asked";
    ConfirmBox();
    EXPECT_EQ(fakes.device->QuitCount(), 1);
}

} // namespace
