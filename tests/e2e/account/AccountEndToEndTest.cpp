// The account screens against the real reference server: a password changed from the menu signs
// in after a sign-out while the old one no longer does; a signed-out reset works from a device
// the account has entered from and is refused from another; the profile check's "Info" screen
// stores a new profile; a deleted account can no longer sign in; the language switch shows the
// whole home screen in English.
//
// Requests, the stored settings and the credential store are the real ones; the device,
// permissions and notifications stay fakes.
#include "app/support/AppTestSupport.h"
#include "Language/LanguageService.h"
#include "Scripts/Client/UserInfo.h"
#include "Scripts/Define.h"
#include "Scripts/HomePanel.h"
#include "Scripts/LoadingPanel.h"
#include "Scripts/MenuPanel.h"
#include "Scripts/MessagePanel.h"
#include "Scripts/Network/Restful.h"
#include "Scripts/Utils/Lang.h"
#include "gfx/Utf8.h"
#include "net/Fetch.h"
#include "net/HttpClient.h"
#include "net/TlsSettings.h"
#include "platform/SecureStore.h"
#include "platform/Settings.h"
#include "testing/FakeServices.h"
#include "testing/Harness.h"
#include "testing/InputDriver.h"
#include "testing/Screenshot.h"
#include "ui/Dropdown.h"
#include "ui/InputField.h"
#include "ui/ScrollRect.h"
#include "ui/Text.h"
#include "e2e/support/ScreenDriver.h"
#include "server/support/TestServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

namespace {

namespace fs = std::filesystem;
using train::testing::HttpsClient;

constexpr const char* MAIN = Define::SCENE_MAIN;
constexpr const char* LAUNCH = Define::SCENE_LAUNCH;
constexpr const char* MENU = "Panel/Panel_Menu/Panel_Menu/Scroll View/Viewport/Content/";
constexpr const char* NEWS = "Panel/Panel_News/Panel_News";
constexpr int64_t DAY = 86400;

class AccountEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        apptest::ResetAppState();
        ASSERT_TRUE(server.Started()) << server.Started().Error();
        engine::Settings::ResetCurrent();
        engine::SecureStore::ResetCurrent();
        engine::HttpClient::SetTransport(nullptr);
        engine::Fetch::SetTransport(nullptr);
        ASSERT_TRUE(apptest::PointAppAt(server.RestPort(), server.WsPort(), server.CaFile()));
    }
    void TearDown() override {
        apptest::WaitForRequestWorkers();
        apptest::ResetAppState();
        engine::TlsSettings::ClearCaFile();
    }

    // [SECTION] stepping and the message box (answers come in real time)
    bool Wait(const std::function<bool()>& done, double realSeconds = 30) { return screen.Wait(done, realSeconds); }
    bool Settled() { return screen.Settled(); }
    engine::Node* InScene(const char* scene, const std::string& path) { return screen.InScene(scene, path); }
    template <class T> T* Get(const char* scene, const std::string& path) { return screen.Get<T>(scene, path); }
    void Tap(const char* scene, const std::string& path) {
        screen.Tap(scene, path);
        harness.StepFrames(3);
    }
    std::string NextBox(double realSeconds = 10) { return screen.NextBox(realSeconds); }
    void ConfirmBox() {
        screen.ConfirmBox();
        harness.StepSeconds(0.5);
    }
    void ConfirmBoxes() { screen.ConfirmBoxes(); }
    static std::string Localized(const char* key) { return LanguageService::Instance().GetStringByKey(key, "?"); }

    // [SECTION] the app's screens
    void Type(const char* scene, const std::string& path, const std::string& text) {
        auto* field = Get<engine::InputField>(scene, path);
        ASSERT_TRUE(field) << path;
        field->SetText(text);
    }
    /// The app started with nobody signed in: the launch screen over the hidden home screen.
    void StartSignedOut() {
        ASSERT_TRUE(harness.Boot(MAIN));
        ASSERT_TRUE(Wait([this] { return harness.Scenes().IsLoaded(LAUNCH) && !LoadingPanel::IsShow(); }));
    }
    /// Signs in on the launch screen; returns the first box that comes (the greeting on success).
    std::string SignIn(const std::string& account, const std::string& password) {
        Type(LAUNCH, "Panel/Image_Login/InputField_Account", account);
        Type(LAUNCH, "Panel/Image_Login/InputField_Password", password);
        Tap(LAUNCH, "Panel/Image_Login/Button_Login");
        return NextBox();
    }
    /// Signed in and on the home screen, every box of the opening confirmed.
    void SignInToHome(const std::string& account, const std::string& password) {
        ASSERT_EQ(SignIn(account, password), account + " " + Lang::getString("enter_hi"));
        ConfirmBoxes();
        ASSERT_TRUE(Wait([this] { return HomePanel::Hand().isInit && Settled(); }));
    }
    /// Taps a menu item from the home screen, the list scrolled to it.
    void TapMenuItem(const std::string& path, bool lower) {
        Tap(MAIN, "Panel/Panel_Bottom/Button_Menu");
        Get<engine::ScrollRect>(MAIN, "Panel/Panel_Menu/Panel_Menu/Scroll View")
            ->SetVerticalNormalizedPosition(lower ? 0 : 1);
        harness.StepSeconds(0.5);
        Tap(MAIN, MENU + path);
    }
    /// A picture of the screen, when TRAIN_SCREENSHOT_DIR names a folder for it.
    void Screenshot(const std::string& name) {
        const char* dir = std::getenv("TRAIN_SCREENSHOT_DIR");
        if (!dir || !*dir) return;
        EXPECT_TRUE(engine::SaveScreenshot(harness.GetEngine(), fs::path(dir) / (name + ".png"), 540, 960));
    }
    /// The contents of the news page's rows, top down.
    std::vector<std::string> NewsRows() {
        std::vector<std::string> rows;
        for (const auto& row : InScene(MAIN, std::string(NEWS) + "/Scroll View/Viewport/Content")->Children())
            if (auto* text = row->Find("Text_Content")->GetComponent<engine::Text>()) rows.push_back(text->text);
        return rows;
    }
    void SignOutFromTheMenu() {
        TapMenuItem("Button_Logout", true);
        ASSERT_EQ(NextBox(), Lang::getString("is_logout"));
        ConfirmBox();
        ASSERT_TRUE(Wait([this] { return harness.Scenes().IsLoaded(LAUNCH) && Settled(); }));
    }
    /// Fills "ResetPassword" (the account only where its field is shown) and presses its button;
    /// returns the answer's box.
    std::string ResetPassword(const std::string& account, const std::string& password) {
        EXPECT_TRUE(Wait([this] { return harness.Scenes().IsLoaded(Define::SCENE_RESET_PASSWORD); }));
        harness.StepFrames(3);
        if (!account.empty()) Type(Define::SCENE_RESET_PASSWORD, "Panel/Panel/Panel_Account/InputField", account);
        Type(Define::SCENE_RESET_PASSWORD, "Panel/Panel/Panel_Password/InputField", password);
        Type(Define::SCENE_RESET_PASSWORD, "Panel/Panel/Panel_Password_2/InputField", password);
        Tap(Define::SCENE_RESET_PASSWORD, "Panel/Panel/Button_Reset");
        return NextBox();
    }
    /// The server's answer to a login with `password`.
    train::Json ServerLogin(const std::string& account, const std::string& password) {
        HttpsClient client = server.Client();
        return client.PostJson("/login", train::Json{{"account", account}, {"password", password}}).json;
    }
    static bool Refused(const train::Json& answer) {
        return answer.contains("errcode") && answer["errcode"].is_number() && answer["errcode"].get<int>() > 0;
    }
    void Register(const std::string& account, const std::string& password = "secret1") {
        HttpsClient client = server.Client();
        bearer = train::testing::RegisterUser(client, account, "1986", password);
        ASSERT_FALSE(bearer.empty());
    }

    static fs::path CatalogueDir() { return fs::path(TRAIN_SOURCE_ASSETS).parent_path() / "server" / "catalogue"; }
    /// A file of the catalogue the server reads.
    static train::Json Catalogue(const char* file) {
        std::ifstream in(CatalogueDir() / file);
        return train::Json::parse(in);
    }

    train::testing::TestServer server{
        "", [](train::ServerSettings& settings) { settings.catalogueDir = CatalogueDir().string(); }};
    std::string bearer;
    engine::FakeServices fakes;
    engine::Harness harness{{.echoLog = false}};
    engine::InputDriver input{harness};
    e2etest::ScreenDriver screen{harness, input};
};

TEST_F(AccountEndToEndTest, APasswordChangedInTheMenuSignsInAfterASignOutAndTheOldOneNoLonger) {
    Register("mia");
    StartSignedOut();
    SignInToHome("mia", "secret1");

    TapMenuItem("Panel_Password/Button", true);
    EXPECT_FALSE(InScene(Define::SCENE_RESET_PASSWORD, "Panel/Panel/Panel_Account")->ActiveSelf())
        << "signed in: no account field";
    EXPECT_EQ(ResetPassword("", "changed1"), Localized("UIAccount.TextChanged"));
    ConfirmBox();
    EXPECT_TRUE(Wait([this] { return !harness.Scenes().IsLoaded(Define::SCENE_RESET_PASSWORD); }));
    EXPECT_FALSE(UserInfo::Instance()->AccessToken().empty()) << "still signed in";

    SignOutFromTheMenu();
    EXPECT_TRUE(UserInfo::Instance()->AccessToken().empty());
    EXPECT_NE(SignIn("mia", "secret1"), "mia " + Lang::getString("enter_hi")) << "the old password is refused";
    ConfirmBox();
    EXPECT_TRUE(harness.Scenes().IsLoaded(LAUNCH));
    SignInToHome("mia", "changed1");
    EXPECT_FALSE(harness.Scenes().IsLoaded(LAUNCH));
}

TEST_F(AccountEndToEndTest, ASignedOutResetNeedsADeviceTheAccountHasEnteredFrom) {
    Register("noa");
    StartSignedOut();
    // Never entered from this device yet.
    Tap(LAUNCH, "Panel/Image_Login/Button_Forget");
    EXPECT_EQ(ResetPassword("noa", "fresh11"), Localized("UIAccount.TextResetRefused"));
    ConfirmBox();
    input.PressBack();
    ASSERT_TRUE(Wait([this] { return !harness.Scenes().IsLoaded(Define::SCENE_RESET_PASSWORD); }));

    SignInToHome("noa", "secret1");
    SignOutFromTheMenu();
    Tap(LAUNCH, "Panel/Image_Login/Button_Forget");
    EXPECT_EQ(ResetPassword("noa", "fresh11"), Localized("UIAccount.TextChanged"));
    ConfirmBox();
    EXPECT_TRUE(Wait([this] { return !harness.Scenes().IsLoaded(Define::SCENE_RESET_PASSWORD); }));
    EXPECT_FALSE(Refused(ServerLogin("noa", "fresh11")));
    EXPECT_TRUE(Refused(ServerLogin("noa", "secret1")));

    // Another device cannot reset it.
    fakes.device->SetDeviceId("fedcba9876543210fedcba9876543210");
    Tap(LAUNCH, "Panel/Image_Login/Button_Forget");
    EXPECT_EQ(ResetPassword("noa", "stolen1"), Localized("UIAccount.TextResetRefused"));
    ConfirmBox();
    EXPECT_FALSE(Refused(ServerLogin("noa", "fresh11")));
}

TEST_F(AccountEndToEndTest, TheProfileCheckOpensInfoAndTheServerKeepsTheNewProfile) {
    Register("lee");
    server.Advance(400 * DAY); // the server asks to confirm a profile a year old
    StartSignedOut();
    ASSERT_EQ(SignIn("lee", "secret1"), "lee " + Lang::getString("enter_hi"));
    ConfirmBox();
    // The first news may come between the greeting and the profile check.
    std::string box = NextBox();
    for (int i = 0; i < 3 && box.find("1986") == std::string::npos; ++i, box = NextBox()) ConfirmBox();
    ASSERT_NE(box.find("1986"), std::string::npos) << "the profile check names the stored year: " << box;
    ConfirmBox(); // "modify"
    ASSERT_TRUE(Wait([this] { return harness.Scenes().IsLoaded(Define::SCENE_INFO); }));
    harness.StepFrames(3);
    auto* year = Get<engine::Dropdown>(Define::SCENE_INFO, "Panel/Dropdown_Year");
    auto* education = Get<engine::Dropdown>(Define::SCENE_INFO, "Panel/Dropdown_Education");
    ASSERT_TRUE(year && education);
    EXPECT_EQ(year->SelectedText(), "1986");
    EXPECT_EQ(education->SelectedText(), Lang::getString("education_5")) << "code 4";
    for (int i = 0; i < int(year->Options().size()); ++i)
        if (year->Options()[std::size_t(i)] == "1990") year->SetValue(i);
    education->SetValue(2); // "education_1": code 0
    ConfirmBoxes();         // the first news, queued behind the profile check
    Tap(Define::SCENE_INFO, "Panel/Button_Ok");
    EXPECT_EQ(NextBox(), Localized("UIAccount.TextChanged"));
    ConfirmBox();
    EXPECT_TRUE(Wait([this] { return !harness.Scenes().IsLoaded(Define::SCENE_INFO); }));

    // A year later the server asks again, with what it stored.
    server.Advance(400 * DAY);
    HttpsClient client = server.Client();
    const train::Json login = ServerLogin("lee", "secret1");
    ASSERT_TRUE(login.contains("access_token"));
    const train::Json enter =
        client
            .PostJson("/enter", train::Json{{"os", 1}, {"os_version", "t"}, {"version", "1"}, {"device_id", "d"}},
                      "Bearer " + login["access_token"].get<std::string>())
            .json;
    ASSERT_TRUE(enter.contains("need_info")) << enter.dump();
    EXPECT_EQ(enter["need_info"]["birth"], "1990");
    EXPECT_EQ(enter["need_info"]["education"], 0);
}

TEST_F(AccountEndToEndTest, ADeletedAccountCanNoLongerSignIn) {
    Register("gone");
    StartSignedOut();
    SignInToHome("gone", "secret1");
    TapMenuItem("Panel_Account/Button", true);
    ASSERT_EQ(NextBox(), Lang::getString("is_delete"));
    ConfirmBox();
    ASSERT_TRUE(Wait([this] { return harness.Scenes().IsLoaded(LAUNCH) && Settled(); }));
    EXPECT_TRUE(UserInfo::Instance()->AccessToken().empty());
    EXPECT_FALSE(InScene(MAIN, "")->ActiveSelf());

    EXPECT_TRUE(Refused(ServerLogin("gone", "secret1")));
    EXPECT_NE(SignIn("gone", "secret1"), "gone " + Lang::getString("enter_hi"));
    ConfirmBox();
    EXPECT_TRUE(harness.Scenes().IsLoaded(LAUNCH));
}

TEST_F(AccountEndToEndTest, TheLanguageSwitchShowsTheWholeHomeScreenInEnglish) {
    Register("eve");
    StartSignedOut();
    SignInToHome("eve", "secret1");
    // The news list and the slogans as they came before the switch, in Chinese.
    const std::string slogan = "Panel/Panel_Home/Text_Slogan";
    auto isSloganIn = [&](const char* language) {
        const train::Json all = Catalogue("slogans.json")[language];
        return std::find(all.begin(), all.end(), Get<engine::Text>(MAIN, slogan)->text) != all.end();
    };
    ASSERT_TRUE(isSloganIn("zh-TW"));
    Screenshot("language_home_Chinese");
    const std::size_t newsCount = Catalogue("news.json").size();
    TapMenuItem("Button_News", false);
    ASSERT_TRUE(Wait([&] { return NewsRows().size() == newsCount && Settled(); }));
    ASSERT_EQ(NewsRows().front(), Catalogue("news.json")[0]["content"]["zh-TW"].get<std::string>());
    Tap(MAIN, std::string(NEWS) + "/Button_Back");
    harness.StepSeconds(1);

    Get<engine::Dropdown>(MAIN, std::string(MENU) + "Panel_Language/Dropdown")->SetValue(1);
    harness.StepFrames(3);
    EXPECT_TRUE(Wait([&] { return isSloganIn("en"); }));

    // Every text shown on every tab, the server's slogans and news included.
    auto chineseTexts = [this] {
        std::vector<std::string> found;
        std::function<void(engine::Node*)> walk = [&](engine::Node* node) {
            if (!node->ActiveSelf()) return;
            if (auto* text = node->GetComponent<engine::Text>())
                for (char32_t c : engine::Utf8::Decode(text->text))
                    if (c >= 0x3400 && c <= 0x9FFF) {
                        found.push_back(node->Path() + ": " + text->text);
                        break;
                    }
            for (const auto& child : node->Children()) walk(child.get());
        };
        walk(InScene(MAIN, ""));
        return found;
    };
    for (const char* tab : {"Button_Menu", "Button_Home", "Button_Train", "Button_Rank", "Button_Analyze"}) {
        SCOPED_TRACE(tab);
        Tap(MAIN, std::string("Panel/Panel_Bottom/") + tab);
        ASSERT_TRUE(Wait([this] { return Settled(); }));
        ConfirmBoxes();
        harness.StepSeconds(0.5);
        EXPECT_EQ(chineseTexts(), std::vector<std::string>{});
        if (tab == std::string("Button_Home")) Screenshot("language_home_English");
    }
    EXPECT_EQ(Restful::Instance()->AcceptLanguage(), "en");

    // The news page asks again and shows the English list alone.
    TapMenuItem("Button_News", false);
    ASSERT_TRUE(Wait([&] { return NewsRows().size() == newsCount && Settled(); }))
        << "rows " << NewsRows().size() << " pending " << Restful::Instance()->PendingCount() << " loading "
        << LoadingPanel::IsShow() << " message " << MessagePanel::IsShow() << " news active "
        << InScene(MAIN, std::string(NEWS))->ActiveInHierarchy();
    harness.StepSeconds(1);
    EXPECT_EQ(NewsRows().front(), Catalogue("news.json")[0]["content"]["en"].get<std::string>());
    Screenshot("language_news_English");
    EXPECT_EQ(chineseTexts(), std::vector<std::string>{});
}

} // namespace
