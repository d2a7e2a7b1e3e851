// The menu tab: the two switches, the links and the contact copy, the news page, the language
// switch with everything that follows it, and signing out or deleting the account.
#include "HomeFixture.h"

#include "Scripts/AnalyzePanel.h"
#include "Scripts/DailyChallenge.h"
#include "Scripts/MenuPanel.h"
#include "Scripts/Network/UploadOutbox.h"
#include "Scripts/RankPanel.h"
#include "Scripts/TrainPanel.h"
#include "Scripts/Utils/AudioManager.h"
#include "Scripts/Utils/SystemManager.h"
#include "platform/Settings.h"
#include "ui/Dropdown.h"
#include "ui/ScrollRect.h"
#include "ui/Toggle.h"

namespace {

constexpr const char* MENU = "Panel/Panel_Menu/Panel_Menu/Scroll View/Viewport/Content/";
constexpr const char* NEWS = "Panel/Panel_News/Panel_News";
constexpr const char* NEWS_LIST = "Panel/Panel_News/Panel_News/Scroll View/Viewport/Content";

class MenuTest : public HomeTest {
protected:
    void SetUp() override {
        HomeTest::SetUp();
        StoreLogin();
    }
    void OpenMenu() {
        Open();
        ConfirmAllBoxes();
        Tap(MAIN, "Panel/Panel_Bottom/Button_Menu");
        harness.StepSeconds(0.5);
    }
    /// Taps a menu item, with the list scrolled so that it is in view.
    void TapItem(const std::string& path) {
        auto* list = Get<engine::ScrollRect>(MAIN, "Panel/Panel_Menu/Panel_Menu/Scroll View");
        const bool lower = path.starts_with("Panel_Password") || path.starts_with("Panel_Account") ||
                           path.starts_with("Button_Logout");
        list->SetVerticalNormalizedPosition(lower ? 0 : 1);
        harness.StepFrames(2);
        Tap(MAIN, MENU + path);
        harness.StepFrames(3);
    }
    MenuPanel* Menu() { return Get<MenuPanel>(MAIN, "Panel/Panel_Menu"); }
    /// The "news" requests of the news page (the first news on opening asks with a type).
    std::size_t NewsPageRequests() {
        std::size_t count = 0;
        for (const engine::JsonValue& body : Bodies("news")) count += body == engine::JsonValue::object() ? 1 : 0;
        return count;
    }
    std::size_t NewsRows() { return InScene(MAIN, NEWS_LIST)->Children().size(); }
    std::string VersionLine() { return TextOf(std::string(MENU) + "Panel_Version/Text"); }
    /// An upload of `account` that waits in the outbox (the server did not answer it).
    void LeaveUploadWaiting() {
        fakes.http->Script("statistic/create", engine::FakeHttpReply::Status(503, "{}"));
        UploadOutbox::Send(Define::API_Statistic_Create, engine::JsonValue::object({{"game_index", 0}}), nullptr);
        Settle();
    }
};

TEST_F(MenuTest, EachSwitchStoresItsStateMarksItOffAndTakesEffectAtOnce) {
    struct SwitchCase {
        const char* panel;
        const char* key;
        bool (AudioManager::*enabled)() const;
    };
    for (const SwitchCase& c : {SwitchCase{"Panel_Music", Define::PP_Music, &AudioManager::IsMusicEnable},
                                SwitchCase{"Panel_Sound", Define::PP_Sound, &AudioManager::IsSoundEnable}}) {
        SCOPED_TRACE(c.panel);
        fakes.settings->Delete(c.key);
        OpenMenu();
        const std::string toggle = std::string(c.panel) + "/Toggle";
        EXPECT_TRUE(Get<engine::Toggle>(MAIN, MENU + toggle)->IsOn()) << "on when nothing is stored";
        EXPECT_FALSE(Visible(MAIN, MENU + toggle + "/Background"));

        const int clicks = Clicks();
        TapItem(toggle);
        EXPECT_EQ(Clicks() - clicks, 1);
        EXPECT_EQ(fakes.settings->GetInt(c.key, 1), 0);
        EXPECT_TRUE(Visible(MAIN, MENU + toggle + "/Background"));
        EXPECT_FALSE((AudioManager::Instance()->*c.enabled)());

        // The next opening shows the stored state.
        ForgetRequests();
        OpenMenu();
        EXPECT_FALSE(Get<engine::Toggle>(MAIN, MENU + toggle)->IsOn());
        EXPECT_TRUE(Visible(MAIN, MENU + toggle + "/Background"));
        TapItem(toggle);
        EXPECT_EQ(fakes.settings->GetInt(c.key, 0), 1);
        EXPECT_FALSE(Visible(MAIN, MENU + toggle + "/Background"));
        EXPECT_TRUE((AudioManager::Instance()->*c.enabled)());
        ForgetRequests();
    }
}

TEST_F(MenuTest, LinksOpenOnlyAbsoluteWebAddressesOfTheCurrentLanguage) {
    updateAnswer = std::string(R"({"data_versions": ["g1"], "games": )") + GAMES + R"J(, "systems": [
        {"key": "link_tw_1", "value": "https://train.example.org/zh-TW/about"},
        {"key": "link_tw_2", "value": "javascript:alert(1)"},
        {"key": "link_tw_3", "value": "/zh-TW/privacy"},
        {"key": "link_en_1", "value": "file:///etc/passwd"},
        {"key": "link_en_2", "value": "https://train.example.org/en/help"},
        {"key": "link_en_4", "value": "http://train.example.org/en/terms"}]})J";
    OpenMenu();
    for (int k = 1; k <= 4; ++k) TapItem("Button_" + std::to_string(k));
    EXPECT_EQ(fakes.device->OpenedUrls(), (std::vector<std::string>{"https://train.example.org/zh-TW/about"}));

    Menu()->ChangeLanguage(1);
    for (int k = 1; k <= 4; ++k) TapItem("Button_" + std::to_string(k));
    EXPECT_EQ(fakes.device->OpenedUrls(),
              (std::vector<std::string>{"https://train.example.org/zh-TW/about", "https://train.example.org/en/help",
                                        "http://train.example.org/en/terms"}));

    TapItem("Button_5");
    EXPECT_EQ(fakes.device->ClipboardText(), Define::CONTACT_EMAIL);
    EXPECT_EQ(NextBox(), LanguageService::Instance().GetStringByKey("UIAccount.TextCopied", "?"));
}

TEST_F(MenuTest, TheNewsPageAsksOnceAndShowsEachItemUnescapedInOrder) {
    newsAnswer = R"({"news": [{"create_time": "2026/12/20", "content": "first\\nline"},
                              {"create_time": "2026/12/18", "content": "\\u4E2D\\u6587"}]})";
    OpenMenu();
    ConfirmAllBoxes(); // the first news of the opening
    TapItem("Button_News");
    EXPECT_TRUE(Visible(MAIN, NEWS));
    Settle();
    EXPECT_EQ(NewsPageRequests(), 1u);
    ASSERT_EQ(NewsRows(), 2u);
    engine::Node* first = InScene(MAIN, NEWS_LIST)->Children()[0].get();
    engine::Node* second = InScene(MAIN, NEWS_LIST)->Children()[1].get();
    EXPECT_EQ(first->Find("Text_Date")->GetComponent<engine::Text>()->text, "2026/12/20");
    EXPECT_EQ(first->Find("Text_Content")->GetComponent<engine::Text>()->text, "first\nline");
    EXPECT_EQ(second->Find("Text_Content")->GetComponent<engine::Text>()->text, "中文");
    EXPECT_LT(second->WorldPosition().y, first->WorldPosition().y) << "in the answer's order, top down";
    harness.StepSeconds(1);
    EXPECT_FALSE(Visible(MAIN, "Panel/Panel_Menu/Panel_Menu")) << "the menu went when its clip ended";

    // The back key leaves the page like its back button.
    ActionManager::Instance()->Back();
    harness.StepSeconds(1);
    EXPECT_FALSE(Visible(MAIN, NEWS));
    EXPECT_TRUE(Visible(MAIN, "Panel/Panel_Menu/Panel_Menu"));

    TapItem("Button_News");
    Settle();
    EXPECT_EQ(NewsPageRequests(), 1u) << "no second request";
    EXPECT_EQ(NewsRows(), 2u) << "the first answer's rows stay";
    harness.StepSeconds(1); // the page has slid in
    Tap(MAIN, std::string(NEWS) + "/Button_Back");
    harness.StepSeconds(1);
    EXPECT_TRUE(Visible(MAIN, "Panel/Panel_Menu/Panel_Menu"));
}

TEST_F(MenuTest, ARefusedNewsListShowsTheMessageAndIsNotAskedForAgain) {
    // The first news of the opening, then the news page's request.
    Answer("news", newsAnswer);
    Answer("news", R"({"errcode": 2001, "msg": "稍後再試"})");
    OpenMenu();
    TapItem("Button_News");
    EXPECT_EQ(NextBox(), "稍後再試");
    ConfirmBox();
    EXPECT_EQ(NewsRows(), 0u);
    harness.StepSeconds(1);
    Tap(MAIN, std::string(NEWS) + "/Button_Back");
    harness.StepSeconds(1);
    TapItem("Button_News");
    Settle();
    EXPECT_EQ(NewsPageRequests(), 1u);
}

TEST_F(MenuTest, TheVersionLineKeepsTheVersionWhenShownAndAfterALanguageSwitch) {
    Open();
    ConfirmAllBoxes();
    const std::string version = Define::VERSION_CLIENT();
    Tap(MAIN, "Panel/Panel_Bottom/Button_Menu"); // the menu panel's first activation
    harness.StepFrames(3);
    EXPECT_EQ(VersionLine(), LanguageService::Instance().GetFromFile("UIMain", "UIMain.TextVersion", "?") + version);
    Menu()->ChangeLanguage(1);
    EXPECT_EQ(VersionLine(), LanguageService::Instance().GetFromFile("UIMain", "UIMain.TextVersion", "?") + version);
    EXPECT_EQ(VersionLine().find("版本"), std::string::npos);
}

TEST_F(MenuTest, SwitchingToEnglishReloadsEveryTextAndWhatDependsOnTheLanguage) {
    updateAnswer = R"({"data_versions": ["g1"], "games": [
        {"group_index": 0, "index": 0, "caption": "箭頭滑一滑", "level": "5", "second": 60},
        {"group_index": 1, "index": 4, "caption": "順序記憶", "sort": 1},
        {"group_index": 1, "index": 5, "caption": "倒序記憶", "sort": 2},
        {"group_index": 4, "index": 20, "caption": "泡泡詞語", "sort": 1},
        {"group_index": 4, "index": 21, "caption": "成語組合", "sort": 2}]})";
    OpenMenu();
    fakes.settings->SetString(Define::PP_ChallengeIndexs, "20-21-0");
    Get<RankPanel>(MAIN, "Panel/Panel_Rank")->isRankLoad = true;

    auto* languages = Get<engine::Dropdown>(MAIN, std::string(MENU) + "Panel_Language/Dropdown");
    ASSERT_TRUE(languages);
    EXPECT_EQ(languages->Value(), 0);
    languages->SetValue(1);
    harness.StepFrames(3);

    EXPECT_EQ(fakes.settings->GetString(Define::PP_Language, ""), "English");
    EXPECT_EQ(Lang::getString("game_name_1"), "Arrow Swipe") << "the string table is English";
    EXPECT_EQ(LanguageService::Instance().Language().Name, "English");
    // Shown and hidden texts alike.
    EXPECT_EQ(TextOf("Panel/Panel_Menu/Panel_Menu/Text_Header"),
              LanguageService::Instance().GetFromFile("UIMain", "UIMain.TextMenuTitle", "?"));
    EXPECT_EQ(TextOf("Panel/Panel_News/Panel_News/Text_Title"),
              LanguageService::Instance().GetFromFile("UIMain", "UIMain.TextNewsTitle", "?"));
    EXPECT_EQ(TextOf("Panel/Panel_Bottom/Button_Home/Text"),
              LanguageService::Instance().GetFromFile("UIHome", "UIHome.TabHome", "?"));
    // Game names everywhere: the training tab's buttons and the catalogue every screen reads.
    TrainPanel* train = Get<TrainPanel>(MAIN, "Panel/Panel_Train");
    ASSERT_TRUE(train->trainCaptionTexts.count(0));
    EXPECT_EQ(train->trainCaptionTexts[0].Get()->GetComponent<engine::Text>()->text,
              TrainPanel::ButtonCaption(Lang::getString("game_name_1")));
    EXPECT_EQ(SystemManager::Instance()->GetGameData(4).caption, Lang::getString("game_name_5"));
    EXPECT_EQ(Home()->langRemoveIndexs, (std::vector<int>{20, 21}));
    EXPECT_FALSE(Get<RankPanel>(MAIN, "Panel/Panel_Rank")->isRankLoad) << "the rank list loads again";
    // The pending challenge is drawn again without the games English leaves out.
    const auto challenge = DailyChallenge::Split(fakes.settings->GetString(Define::PP_ChallengeIndexs, ""));
    ASSERT_TRUE(challenge);
    EXPECT_EQ(challenge->size(), 3u);
    for (int index : *challenge) EXPECT_TRUE(index == 0 || index == 4 || index == 5) << index;
    EXPECT_EQ(Restful::Instance()->AcceptLanguage(), "en");
}

TEST_F(MenuTest, ALanguageSwitchRewordsTheSlogansAndAsksForTheNewsAgain) {
    newsAnswer = R"({"news": [{"create_time": "2026/12/20", "content": "中文消息"}]})";
    OpenMenu();
    TapItem("Button_News");
    Settle();
    ASSERT_EQ(NewsRows(), 1u);
    ActionManager::Instance()->Back();
    harness.StepSeconds(1);
    const std::string slogan = "Panel/Panel_Home/Text_Slogan";
    ASSERT_EQ(TextOf(slogan), "每天進步一點點");

    // The server answers the switch's "update" in English; only its slogans are taken, and the
    // stored versions stay, so that the next start asks for the rest. The switch back is refused.
    fakes.http->Clear();
    Answer("update", R"({"data_versions": ["g2", "e2", "s2"], "games": [], "slogans": ["A little better every day"]})");
    Answer("update", R"({"errcode": 500, "msg": "忙碌中"})");
    Answer("news", R"({"news": [{"create_time": "2026/12/20", "content": "News"}]})");
    Menu()->ChangeLanguage(1);
    Settle();
    EXPECT_EQ(Bodies("update").size(), 1u);
    EXPECT_EQ(TextOf(slogan), "A little better every day");
    EXPECT_EQ(SystemManager::Instance()->sloganList, std::vector<std::string>{"A little better every day"});
    EXPECT_EQ(fakes.settings->GetString(Define::PP_SloganData, ""), R"(["A little better every day"])");
    EXPECT_EQ(fakes.settings->GetString(Define::PP_DataVersion, ""), "g1");
    EXPECT_EQ(SystemManager::Instance()->GetGameData(0).caption, Lang::getString("game_name_1"));
    EXPECT_EQ(NewsRows(), 0u) << "the old language's rows are gone";
    TapItem("Button_News");
    Settle();
    EXPECT_EQ(NewsPageRequests(), 1u);
    EXPECT_EQ(NewsRows(), 1u);
    ActionManager::Instance()->Back();
    harness.StepSeconds(1);

    // A refused "update" keeps the slogans there are, without a word.
    Menu()->ChangeLanguage(0);
    Settle();
    EXPECT_EQ(Bodies("update").size(), 2u);
    EXPECT_EQ(TextOf(slogan), "A little better every day");
    EXPECT_EQ(SystemManager::Instance()->sloganList, std::vector<std::string>{"A little better every day"});
    EXPECT_EQ(NextBox(), "<no box>");
}

TEST_F(MenuTest, CancelOnTheSignOutOrDeletionBoxChangesNothing) {
    OpenMenu();
    for (const char* item : {"Button_Logout", "Panel_Account/Button"}) {
        SCOPED_TRACE(item);
        TapItem(item);
        EXPECT_EQ(NextBox(), Lang::getString(std::string(item) == "Button_Logout" ? "is_logout" : "is_delete"));
        CancelBox();
        harness.StepSeconds(0.5);
        Settle();
        EXPECT_TRUE(fakes.http->RequestsTo("logout").empty());
        EXPECT_TRUE(fakes.http->RequestsTo("delete").empty());
        EXPECT_EQ(UserInfo::Instance()->AccessToken(), "acc-1");
        EXPECT_TRUE(Visible(MAIN, "Panel/Panel_Menu/Panel_Menu"));
    }
}

TEST_F(MenuTest, SignOutEndsOnTheLaunchScreenEvenWhenTheServerFails) {
    OpenMenu();
    Get<AnalyzePanel>(MAIN, "Panel/Panel_Analyze")->isAnalyzeInit = true;
    engine::FakeHttpReply failed = engine::FakeHttpReply::Status(500, "{}");
    failed.delayMs = 300; // the home tab is checked before the answer comes
    fakes.http->Script("logout", failed);
    TapItem("Button_Logout");
    ASSERT_EQ(NextBox(), Lang::getString("is_logout"));
    ConfirmBox();
    EXPECT_TRUE(Visible(MAIN, "Panel/Panel_Home")) << "back on the home tab at once";
    Settle();
    ASSERT_EQ(fakes.http->RequestsTo("logout").size(), 1u);
    EXPECT_TRUE(fakes.http->RequestsTo("logout")[0].body.empty());
    EXPECT_TRUE(UserInfo::Instance()->AccessToken().empty());
    EXPECT_TRUE(fakes.secureStore->GetString("access_token").empty());
    EXPECT_FALSE(HomePanel::Hand().isFirstNewsLoad);
    EXPECT_FALSE(Get<AnalyzePanel>(MAIN, "Panel/Panel_Analyze")->isAnalyzeInit);
    EXPECT_TRUE(fakes.notifications->Pending().empty());
    EXPECT_TRUE(Loaded(Define::SCENE_LAUNCH));
    EXPECT_FALSE(Root()->ActiveSelf());
}

TEST_F(MenuTest, DeletionForgetsTheAccountsUploadsAndSignsOut) {
    OpenMenu();
    LeaveUploadWaiting();
    ASSERT_EQ(UploadOutbox::Entries().size(), 1u);
    Answer("delete", "{}");
    TapItem("Panel_Account/Button");
    ASSERT_EQ(NextBox(), Lang::getString("is_delete"));
    ConfirmBox();
    Settle();
    ASSERT_EQ(fakes.http->RequestsTo("delete").size(), 1u);
    EXPECT_TRUE(UploadOutbox::Entries().empty());
    EXPECT_TRUE(UserInfo::Instance()->AccessToken().empty());
    EXPECT_TRUE(Loaded(Define::SCENE_LAUNCH));
    EXPECT_FALSE(Root()->ActiveSelf());
}

TEST_F(MenuTest, ARefusedDeletionShowsTheReasonFirstAndKeepsTheUploadsThenSignsOut) {
    OpenMenu();
    LeaveUploadWaiting();
    fakes.http->Script("delete", engine::FakeHttpReply::Status(200, R"({"errcode": 500, "msg": "刪除失敗"})"));
    TapItem("Panel_Account/Button");
    ASSERT_EQ(NextBox(), Lang::getString("is_delete"));
    ConfirmBox();
    harness.StepSeconds(0.5);
    EXPECT_EQ(NextBox(), "刪除失敗");
    EXPECT_EQ(UserInfo::Instance()->AccessToken(), "acc-1") << "not signed out before the message";
    ConfirmBox();
    Settle();
    EXPECT_EQ(UploadOutbox::Entries().size(), 1u);
    EXPECT_TRUE(UserInfo::Instance()->AccessToken().empty());
    EXPECT_TRUE(Loaded(Define::SCENE_LAUNCH));
}

} // namespace
