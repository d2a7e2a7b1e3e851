// The home screen's opening sequence against scripted answers: catalogue, login check, "enter"
// with its outcomes, the profile check, the reminder permission and the first news.
#include "HomeFixture.h"

#include "Scripts/InfoPanel.h"
#include "Scripts/ScreenOpener.h"
#include "Scripts/Utils/SystemManager.h"
#include "platform/Notifications.h"

namespace {

using engine::JsonValue;

TEST_F(HomeTest, AStoredLoginSynchronisesThenEntersGreetsAndFillsTheHome) {
    StoreLogin();
    newsAnswer = R"({"news": [{"content": "第一則\\n新消息"}, {"content": "second \\u4E2D"}]})";
    Open();

    ASSERT_EQ(Bodies("update").size(), 1u);
    EXPECT_EQ(SystemManager::Instance()->GetGameData(4).caption, "順序記憶");
    ASSERT_EQ(Bodies("enter").size(), 1u);
    const JsonValue enter = Bodies("enter")[0];
    EXPECT_EQ(enter["os"], 1);
    EXPECT_EQ(enter["os_version"], "Test OS 1.0");
    EXPECT_EQ(enter["device_id"], fakes.device->DeviceId());
    EXPECT_TRUE(enter["version"].is_string());
    const auto enterRequest = fakes.http->RequestsTo("enter").front();
    EXPECT_NE(std::find(enterRequest.headers.begin(), enterRequest.headers.end(),
                        std::pair<std::string, std::string>{"Authorization", "Bearer acc-1"}),
              enterRequest.headers.end());
    EXPECT_FLOAT_EQ(Restful::Instance()->Timeout(), HomePanel::REST_TIMEOUT_SECONDS);

    EXPECT_FALSE(Loaded("Launch"));
    EXPECT_TRUE(Root()->ActiveSelf());
    EXPECT_TRUE(HomePanel::Hand().isInit);
    EXPECT_TRUE(HomePanel::Hand().isFirstNewsLoad);
    EXPECT_EQ(UserInfo::Instance()->analyze, 1);
    EXPECT_EQ(TextOf("Panel/Panel_Home/Text_Account"), "ID: amy");
    EXPECT_EQ(TextOf("Panel/Panel_Home/Text_Slogan"), "每天進步一點點");
    ASSERT_EQ(Bodies("news").size(), 1u);
    EXPECT_EQ(Bodies("news")[0].dump(), R"({"type":1})");

    // The greeting first, then each news item in its own box, unescaped.
    EXPECT_EQ(NextBox(), "amy " + Lang::getString("enter_hi"));
    ConfirmBox();
    EXPECT_EQ(NextBox(), "第一則\n新消息");
    ConfirmBox();
    EXPECT_EQ(NextBox(), "second 中");
    ConfirmBox();
    EXPECT_FALSE(MessagePanel::IsShow());

    // Permission granted: the reminder is scheduled every "notification_train" days.
    const auto pending = engine::Notifications::Current().Pending();
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].notification.repeatSeconds, 3 * 86400);
}

TEST_F(HomeTest, WithoutAStoredLoginTheLaunchScreenComesOnTopOfTheHiddenHome) {
    Open();
    EXPECT_TRUE(Loaded("Launch"));
    EXPECT_FALSE(Root()->ActiveSelf());
    EXPECT_FALSE(LoadingPanel::IsShow());
    EXPECT_TRUE(Bodies("enter").empty());
    EXPECT_FALSE(HomePanel::Hand().isInit);
    ASSERT_TRUE(HomePanel::Hand().enterCB);

    // The launch screen hands over after a registration: the home shows again and enters, and
    // the new user is welcomed, not welcomed back.
    UserInfo::Instance()->SetAccount("amy");
    HomePanel::Hand().isNewUser = true;
    HomePanel::Hand().enterCB();
    Settle();
    EXPECT_TRUE(Root()->ActiveSelf());
    EXPECT_EQ(Bodies("enter").size(), 1u);
    EXPECT_TRUE(HomePanel::Hand().isInit);
    EXPECT_EQ(NextBox(), "amy " + Lang::getString("enter_hi_new"));
    EXPECT_EQ(TextOf("Panel/Panel_Home/Image_Hello/Text_Hello"), "歡迎加入！");
    EXPECT_FALSE(HomePanel::Hand().isNewUser) << "only the first greeting";
}

TEST_F(HomeTest, ARefusedEnterClearsTheLoginAndShowsTheLaunchScreen) {
    StoreLogin();
    enterAnswer = R"({"errcode": 401, "msg": "登入已過期，請重新登入"})";
    Open();
    EXPECT_EQ(NextBox(), "登入已過期，請重新登入");
    EXPECT_EQ(UserInfo::Instance()->AccessToken(), "");
    EXPECT_EQ(fakes.secureStore->GetString("access_token"), "");
    EXPECT_EQ(fakes.settings->GetString("account"), "");
    EXPECT_FALSE(HomePanel::Hand().isInit);
    EXPECT_FALSE(Loaded("Launch")) << "the launch screen waits for the box's OK";
    ConfirmBox();
    harness.StepFrames(3);
    EXPECT_TRUE(Loaded("Launch"));
    EXPECT_FALSE(Root()->ActiveSelf());
    EXPECT_TRUE(Bodies("news").empty());
}

TEST_F(HomeTest, AnOutdatedAppShowsTheMessageAndQuitsOnOk) {
    StoreLogin();
    enterAnswer = R"({"need_upgrade": true, "msg": "請更新 App"})";
    Open();
    EXPECT_EQ(NextBox(), "請更新 App");
    ConfirmBox();
    EXPECT_EQ(fakes.device->QuitCount(), 1);
    EXPECT_FALSE(HomePanel::Hand().isInit);
    EXPECT_TRUE(Bodies("news").empty());
}

TEST_F(HomeTest, WithoutANetworkNothingIsSentAndOkQuits) {
    StoreLogin();
    fakes.device->SetReachable(false);
    Define::ResetForTests();
    Open();
    EXPECT_TRUE(fakes.http->Requests().empty());
    EXPECT_EQ(Define::RESTFUL_URL, "") << "no address is composed offline";
    EXPECT_FALSE(LoadingPanel::IsShow());
    EXPECT_EQ(NextBox(), Lang::getString("no_network"));
    ConfirmBox();
    EXPECT_EQ(fakes.device->QuitCount(), 1);
}

TEST_F(HomeTest, TheProfileCheckFollowsTheGreetingAndItsTwoAnswers) {
    enterAnswer = R"({"analyze": 0, "need_info": {"birth": "1980", "education": 6}})";
    for (bool modify : {false, true}) {
        SCOPED_TRACE(modify ? "修改" : "略過");
        StoreLogin();
        HomePanel::Hand() = {}; // the next opening starts up and enters again
        Open();
        EXPECT_EQ(NextBox(), "amy " + Lang::getString("enter_hi"));
        ConfirmBox();
        const std::string question = NextBox();
        EXPECT_EQ(question, "為正確評估認知表現，\n請確認出生年份和教育程度。\n\n出生年: 1980年\n教育程度: " +
                                Lang::getString("education_7") + "\n");
        EXPECT_EQ(Get<engine::Text>("Message", "Panel_Message/Button_Ok/Text")->text, "修改");
        EXPECT_EQ(Get<engine::Text>("Message", "Panel_Message/Button_Cancel/Text")->text, "略過");
        if (modify) {
            ConfirmBox();
            EXPECT_EQ(InfoPanel::Hand().infoJSON, JsonValue::parse(R"({"birth": "1980", "education": 6})"));
            if (ScreenOpener::Exists(Define::SCENE_INFO)) EXPECT_TRUE(Loaded(Define::SCENE_INFO));
            else EXPECT_EQ(NextBox(), LanguageService::Instance().GetStringByKey("UIMain.TextUnavailable", "?"));
            EXPECT_TRUE(Bodies("account/reset-info").empty());
        } else {
            CancelBox();
            Settle();
            ASSERT_EQ(Bodies("account/reset-info").size(), 1u) << "skipping confirms the profile";
            EXPECT_EQ(Bodies("account/reset-info")[0].dump(), R"({"birth":"1980","education":6})");
        }
        MessagePanel::CloseAll();
        ForgetRequests();
        harness.StepFrames(2);
    }
}

TEST_F(HomeTest, ARefusedPermissionSchedulesNoReminder) {
    StoreLogin();
    fakes.permissions->SetAnswer(HomePanel::NOTIFICATION_PERMISSION, engine::PermissionAnswer::DeniedForever);
    Open();
    EXPECT_EQ(fakes.permissions->Requests(), std::vector<std::string>{HomePanel::NOTIFICATION_PERMISSION});
    EXPECT_TRUE(engine::Notifications::Current().Pending().empty());
    EXPECT_TRUE(HomePanel::Hand().isInit) << "the start-up goes on";
}

TEST_F(HomeTest, LaterOpeningsSendNeitherUpdateNorEnterAndNewsOnlyUntilAnswered) {
    StoreLogin();
    newsAnswer = R"({"errcode": 500, "msg": "稍後再試"})";
    Open();
    EXPECT_EQ(NextBox(), "amy " + Lang::getString("enter_hi"));
    ConfirmBox();
    EXPECT_EQ(NextBox(), "稍後再試") << "a refused first news shows its message";
    ConfirmBox();
    EXPECT_TRUE(HomePanel::Hand().isFirstNewsLoad) << "and is not asked for again";

    for (bool answered : {true, false}) {
        SCOPED_TRACE(answered ? "news answered" : "news not answered yet");
        HomePanel::Hand().isFirstNewsLoad = answered;
        ForgetRequests();
        Open(); // back from a game: the screen opens again in the same process
        EXPECT_TRUE(Bodies("update").empty());
        EXPECT_TRUE(Bodies("enter").empty());
        EXPECT_EQ(Bodies("news").size(), answered ? 0u : 1u);
        EXPECT_EQ(TextOf("Panel/Panel_Home/Text_Account"), "ID: amy");
        MessagePanel::CloseAll();
        harness.StepFrames(2);
    }
}

TEST(HomeTexts, NewsContentIsUnescaped) {
    const std::pair<const char*, const char*> cases[] = {
        {R"(line\nbreak)", "line\nbreak"},
        {R"(windows\r\nbreak)", "windows\nbreak"},
        {R"(\u4E2D\u6587)", "中文"},
        {R"(\ud83d\ude00 smile)", "😀 smile"}, // a surrogate pair is one character
        {R"(\u12 short)", R"(\u12 short)"},   // not four hexadecimal digits: kept as written
        {"plain", "plain"},
    };
    for (const auto& [escaped, shown] : cases) EXPECT_EQ(HomePanel::UnescapeNews(escaped), shown) << escaped;
}

TEST(HomeTexts, TheLanguageHeaderFollowsTheStoredLanguage) {
    EXPECT_EQ(HomePanel::AcceptLanguageFor("Chinese"), "zh-TW");
    EXPECT_EQ(HomePanel::AcceptLanguageFor("English"), "en");
}

} // namespace
