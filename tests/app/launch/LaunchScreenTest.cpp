// The launch screen driven through its controls against scripted server answers: validation,
// the page walk and the back key, the sex options, sign-in and registration.
#include "AppScreenFixture.h"

#include "Scripts/Client/UserInfo.h"
#include "Scripts/LaunchPanel.h"
#include "Scripts/ScreenOpener.h"
#include "Scripts/Utils/Utils.h"
#include "ui/Button.h"
#include "ui/Dropdown.h"
#include "ui/InputField.h"
#include "ui/Selectable.h"
#include "ui/Toggle.h"

namespace {

constexpr const char* LAUNCH = "Launch";
// The same answer serves login and registration. The tests look for its two tokens in the user
// data and in the secure store.
constexpr const char* TOKENS = R"({"access_token":"acc-1","refresh_token":"ref-1","token_type":"Bearer"})";

class LaunchScreenTest : public AppScreenTest {
protected:
    void SetUp() override {
        AppScreenTest::SetUp();
        // Replaces the home screen's enter action, so a test can tell that leaving the launch
        // screen ran it exactly once.
        HomePanel::Hand().enterCB = [this] { ++enterCalls; };
        // The home screen underneath: its input dispatcher (on again once "enter" shows it) and its
        // own entry at the bottom of the back stack. Utils turns the back key into Back().
        harness.Scenes().DontDestroyOnLoad(
            harness.Scenes().Build(engine::JsonValue::parse(R"({"name": "Home", "children": [
              {"name": "EventSystem", "components": [{"type": "InputDispatcher"}]}]})"),
                                   "home stand-in"));
        Utils::Instance();
        // Set before Boot so that the entries pushed by the launch screen lie above this one. It
        // may only run once they have all been taken off.
        ActionManager::Instance()->SetBegin([this] { ++homeBackCalls; });
        ASSERT_TRUE(harness.Boot(LAUNCH));
        harness.StepFrame();
    }

    // The launch screen's pages all sit under one Panel node, so the paths in the tests start
    // below it.
    std::string P(const std::string& path) { return "Panel/" + path; }
    // Sets the text directly instead of sending key strokes. A failed ASSERT in a helper like this
    // one ends only the helper; the calling test carries on with the failure recorded.
    void Type(const std::string& field, const std::string& text) {
        auto* input = Get<engine::InputField>(LAUNCH, P(field));
        ASSERT_TRUE(input) << field;
        input->SetText(text);
    }
    // Being active is not enough: the page's anchored x must also lie within 1 of zero, so a page
    // that is off to the side or still sliding does not count as shown.
    bool PageShown(const char* page) {
        engine::Node* node = InScene(LAUNCH, P(page));
        return node && node->ActiveInHierarchy() && std::abs(node->Rect().anchoredPosition.x) < 1;
    }
    void TapPage(const std::string& path) {
        Tap(LAUNCH, P(path));
        harness.StepSeconds(0.5); // page clips
    }
    /// From the login page to the second registration page with `account` and a valid password.
    void OpenSecondPage(const std::string& account = "amy") {
        TapPage("Image_Login/Button_Register");
        Type("Image_Register/InputField_Account", account);
        Type("Image_Register/InputField_Password", "abcd");
        Get<engine::Toggle>(LAUNCH, P("Image_Register/Toggle_Privacy"))->SetIsOn(true);
        // The answer is scripted before the tap, because the request goes out on a worker thread
        // as soon as the button's checks pass. A reply without an errcode means the account is
        // free.
        Answer("account/check", "{}");
        Tap(LAUNCH, P("Image_Register/Button_Next"));
        Settle();
        // A hint box stands between the two pages. It has to be confirmed, and the page clip given
        // time to finish, before the second page counts as shown.
        ASSERT_EQ(NextBox(), LanguageService::Instance().GetStringByKey("UILaunch.TextProfileHint", ""));
        ConfirmBox();
        harness.StepSeconds(0.5);
        ASSERT_TRUE(PageShown("Image_Register_2"));
    }

    // The tests compare this count with one taken at their start rather than with fixed numbers,
    // so they do not depend on how many entries lie below.
    std::size_t Stack() { return ActionManager::Instance()->BackHandlerCount(); }

    int enterCalls = 0;
    int homeBackCalls = 0;
};

// Runs the bad inputs one after another on the same page. Each box is confirmed before the next
// case, since an open box would be read again as the next answer.
TEST_F(LaunchScreenTest, LoginChecksItsFieldsBeforeAskingTheServer) {
    struct Case {
        const char* account;
        const char* password;
        const char* key;
    };
    for (const Case& c :
         {Case{"", "", "input_account"}, Case{"", "pw", "input_account"}, Case{"amy", "", "input_password"}}) {
        SCOPED_TRACE(c.key);
        Type("Image_Login/InputField_Account", c.account);
        Type("Image_Login/InputField_Password", c.password);
        Tap(LAUNCH, P("Image_Login/Button_Login"));
        EXPECT_EQ(NextBox(), Lang::getString(c.key));
        ConfirmBox();
        EXPECT_EQ(Get<engine::InputField>(LAUNCH, P("Image_Login/InputField_Account"))->GetText(), c.account)
            << "entered values stay";
    }
    // Checked once after the loop, so it covers all three cases: a failed check must stop the
    // login before a request is made.
    EXPECT_TRUE(fakes.http->Requests().empty());
}

// Follows one login from the tap to the hand-over: request body, stored tokens, unloaded scene,
// enter action and back stack.
TEST_F(LaunchScreenTest, ASuccessfulLoginStoresTheLoginLeavesAndRunsEnter) {
    // Taken while the login page is open, so the count includes that page's exit handler. That is
    // why one entry fewer is expected at the end.
    const std::size_t stackBefore = Stack();
    Answer("login", TOKENS);
    Type("Image_Login/InputField_Account", "amy");
    Type("Image_Login/InputField_Password", "pw"); // login makes no length check
    Tap(LAUNCH, P("Image_Login/Button_Login"));
    // Waits until the answer has come back from the worker thread and its handler has run. The few
    // extra frames let the follow-up work, such as unloading the scene, take effect.
    Settle();

    ASSERT_EQ(Bodies("login").size(), 1u);
    EXPECT_EQ(Bodies("login")[0].dump(), R"({"account":"amy","password":"pw"})");
    UserInfo* user = UserInfo::Instance();
    EXPECT_EQ(user->AccessToken(), "acc-1");
    EXPECT_EQ(user->RefreshToken(), "ref-1");
    EXPECT_EQ(user->Account(), "amy");
    EXPECT_EQ(fakes.secureStore->GetString("access_token"), "acc-1");
    EXPECT_EQ(fakes.secureStore->GetString("refresh_token"), "ref-1");
    // The stored authorization is the token type and the access token joined by a space. Restful
    // must hold the same value for later requests.
    EXPECT_EQ(fakes.secureStore->GetString("authorization"), "Bearer acc-1");
    EXPECT_FALSE(fakes.settings->Has("access_token")) << "tokens stay out of the plain settings";
    EXPECT_EQ(fakes.settings->GetString("account"), "amy");
    EXPECT_EQ(Restful::Instance()->Authorization(), "Bearer acc-1");
    EXPECT_FALSE(Loaded(LAUNCH));
    EXPECT_EQ(enterCalls, 1);
    EXPECT_EQ(Stack(), stackBefore - 1) << "the login page's exit handler is gone";
    // Calls Back() directly to see which entry is on top, since the count alone would not tell
    // whose entry is left.
    ActionManager::Instance()->Back();
    EXPECT_EQ(homeBackCalls, 1) << "the home screen's entry is on top again";
    EXPECT_FALSE(LoadingPanel::IsShow());
}

// The refusal arrives with HTTP status 200 and is recognised by the errcode in the body, so a good
// status alone must not count as a login.
TEST_F(LaunchScreenTest, ARefusalShowsTheServersMessageAndKeepsThePage) {
    fakes.http->Script("login", engine::FakeHttpReply::Status(200, R"({"errcode":1003,"msg":"密碼錯誤"})"));
    Type("Image_Login/InputField_Account", "amy");
    Type("Image_Login/InputField_Password", "wrong");
    Tap(LAUNCH, P("Image_Login/Button_Login"));
    Settle();
    EXPECT_EQ(NextBox(), "密碼錯誤");
    EXPECT_TRUE(Loaded(LAUNCH));
    EXPECT_EQ(enterCalls, 0);
    EXPECT_EQ(UserInfo::Instance()->AccessToken(), "");
    EXPECT_EQ(Get<engine::InputField>(LAUNCH, P("Image_Login/InputField_Password"))->GetText(), "wrong");
}

// The local checks come first and send nothing. Only a form that passes them all asks the server
// about the account, and a refusal there keeps the first page open.
TEST_F(LaunchScreenTest, TheFirstRegistrationPageChecksInOrderThenAsksWhetherTheAccountIsFree) {
    TapPage("Image_Login/Button_Register");
    ASSERT_TRUE(PageShown("Image_Register"));
    struct Case {
        const char* account;
        const char* password;
        bool agree;
        const char* key;
    };
    // Each row breaks a single rule and leaves the others met, so the key in the box can only come
    // from that rule.
    const Case cases[] = {{"", "abcd", true, "input_account"},
                          {"amy", "", true, "input_password"},
                          {"amy", "abc", true, "input_password_len"},
                          {"amy", "abcd", false, "need_privacy"}};
    auto* privacy = Get<engine::Toggle>(LAUNCH, P("Image_Register/Toggle_Privacy"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        Type("Image_Register/InputField_Account", c.account);
        Type("Image_Register/InputField_Password", c.password);
        privacy->SetIsOn(c.agree);
        Tap(LAUNCH, P("Image_Register/Button_Next"));
        EXPECT_EQ(NextBox(), Lang::getString(c.key));
        ConfirmBox();
    }
    EXPECT_TRUE(fakes.http->Requests().empty());

    // As with login, the refusal is an errcode inside a status 200 answer, and its msg is what the
    // box shows.
    fakes.http->Script("account/check", engine::FakeHttpReply::Status(200, R"({"errcode":1001,"msg":"帳號已被使用"})"));
    Type("Image_Register/InputField_Account", "taken");
    Type("Image_Register/InputField_Password", "abcd");
    privacy->SetIsOn(true);
    Tap(LAUNCH, P("Image_Register/Button_Next"));
    Settle();
    ASSERT_EQ(Bodies("account/check").size(), 1u);
    EXPECT_EQ(Bodies("account/check")[0].dump(), R"({"account":"taken"})");
    EXPECT_EQ(NextBox(), "帳號已被使用");
    ConfirmBox();
    EXPECT_TRUE(PageShown("Image_Register"));
    // The second page must not even be active after a refusal; it would be wrong for it to wait
    // off to the side.
    EXPECT_FALSE(Visible(LAUNCH, P("Image_Register_2")));
    EXPECT_FALSE(LoadingPanel::IsShow());
}

// Presses two buttons that send requests while the overlay is up and expects the request count to
// stand still.
TEST_F(LaunchScreenTest, NothingIsSentWhileTheLoadingOverlayIsUp) {
    OpenSecondPage();
    // Opening the second page has already sent the account check, so the test compares with this
    // count and not with zero.
    const std::size_t before = fakes.http->Requests().size();
    // Both choices are made so that the profile checks would pass. Otherwise the missing year
    // alone would stop the request and the test would prove nothing about the overlay.
    Get<engine::Dropdown>(LAUNCH, P("Image_Register_2/Dropdown_Year"))->SetValue(1);
    Get<engine::Dropdown>(LAUNCH, P("Image_Register_2/Dropdown_Education"))->SetValue(1);
    LoadingPanel::Show();
    harness.StepFrames(2);
    // Press() goes to the button without the input driver, so it does not matter whether the
    // overlay covers it on screen. The handlers themselves have to refuse while loading is shown.
    for (const char* button : {"Image_Register_2/Button_Register", "Image_Register/Button_Next"})
        InScene(LAUNCH, P(button))->GetComponent<engine::Button>()->Press();
    Settle();
    EXPECT_EQ(fakes.http->Requests().size(), before);
    LoadingPanel::Close();
}

// Walks a whole registration, including the two profile checks, then makes sure that the login
// page and both registration pages have given up their back entries.
TEST_F(LaunchScreenTest, ARegistrationSendsTheChoicesAndLeavesNoBackActionBehind) {
    const std::size_t stackBefore = Stack();
    OpenSecondPage("newbie");
    EXPECT_EQ(Stack(), stackBefore + 2) << "both registration pages are open";

    auto* year = Get<engine::Dropdown>(LAUNCH, P("Image_Register_2/Dropdown_Year"));
    auto* education = Get<engine::Dropdown>(LAUNCH, P("Image_Register_2/Dropdown_Education"));
    ASSERT_EQ(year->Options().size(), 102u);
    EXPECT_EQ(year->Options()[1], "2022");
    Tap(LAUNCH, P("Image_Register_2/Button_Register"));
    EXPECT_EQ(NextBox(), Lang::getString("need_birth")) << "neither chosen: only the year is asked for";
    ConfirmBox();
    // Option 1 is 2022 and each further option is one year earlier, so option 3 gives the birth
    // "2020" expected in the request body.
    year->SetValue(3); // 2020
    Tap(LAUNCH, P("Image_Register_2/Button_Register"));
    EXPECT_EQ(NextBox(), Lang::getString("need_education"));
    ConfirmBox();
    education->SetValue(1); // "education_7"

    // Scripted only now, because the two earlier taps should have stopped at their checks. The
    // single body counted below confirms that they sent nothing.
    Answer("register", TOKENS);
    Tap(LAUNCH, P("Image_Register_2/Button_Register"));
    Settle();
    ASSERT_EQ(Bodies("register").size(), 1u);
    EXPECT_EQ(Bodies("register")[0].dump(),
              R"({"account":"newbie","password":"abcd","sex":0,"birth":"2020","education":6})")
        << "untouched sex options send 0";
    // The success box outlives the launch screen: it is still showing after the scene has been
    // unloaded and the enter action has run.
    EXPECT_EQ(NextBox(), Lang::getString("register_success"));
    EXPECT_EQ(UserInfo::Instance()->Account(), "newbie");
    EXPECT_EQ(fakes.secureStore->GetString("access_token"), "acc-1");
    EXPECT_FALSE(Loaded(LAUNCH));
    EXPECT_EQ(enterCalls, 1);
    EXPECT_FALSE(LoadingPanel::IsShow());
    ConfirmBox();
    // The count started with the login page's entry in it and rose by two. Ending one below the
    // start means that all three are gone.
    EXPECT_EQ(Stack(), stackBefore - 1) << "no page of the launch screen is left on the back stack";
    ActionManager::Instance()->Back();
    EXPECT_EQ(homeBackCalls, 1);
}

// The toggles are numbered 1 to 3 in the scene while currentSexIndex runs from 0 to 2, so Toggle_3
// means index 2.
TEST_F(LaunchScreenTest, TheSexOptionsAreExclusiveAndTheCurrentOneCannotBeClicked) {
    OpenSecondPage();
    auto* panel = Get<LaunchPanel>(LAUNCH, "Panel");
    auto toggle = [this](int n) {
        return Get<engine::Toggle>(LAUNCH, P("Image_Register_2/Toggle_" + std::to_string(n)));
    };
    auto label = [this](int n) {
        return Get<engine::Text>(LAUNCH, P("Image_Register_2/Toggle_" + std::to_string(n) + "/Label"));
    };
    auto background = [this](int n) {
        return InScene(LAUNCH, P("Image_Register_2/Toggle_" + std::to_string(n) + "/Background"));
    };
    EXPECT_EQ(panel->currentSexIndex, 0);
    EXPECT_FALSE(toggle(1)->interactable);

    // The order matters. Option 1 is current at first, so starting with 3 makes every tap land on
    // an option that can be clicked, and the loop ends back on 1.
    for (int chosen : {3, 2, 1}) {
        SCOPED_TRACE(chosen);
        const int clicks = Clicks();
        Tap(LAUNCH, P("Image_Register_2/Toggle_" + std::to_string(chosen)));
        // Choosing one option also switches another off, yet only a single click sound may be
        // heard.
        EXPECT_EQ(Clicks() - clicks, 1);
        EXPECT_EQ(panel->currentSexIndex, chosen - 1);
        for (int n = 1; n <= 3; ++n) {
            // The chosen toggle is on, cannot be clicked, hides its background and takes the
            // panel's colour. The other two must show the opposite in each respect.
            const bool current = n == chosen;
            EXPECT_EQ(toggle(n)->IsOn(), current) << n;
            EXPECT_EQ(toggle(n)->interactable, !current) << n;
            EXPECT_EQ(background(n)->ActiveSelf(), !current) << n;
            EXPECT_EQ(label(n)->color, current ? panel->color : LaunchPanel::UNSELECTED_SEX_COLOR) << n;
        }
    }
    Tap(LAUNCH, P("Image_Register_2/Toggle_1")); // the current option: nothing happens
    EXPECT_EQ(panel->currentSexIndex, 0);
}

// Every page adds one entry to the back stack and each press of the key takes one off, until only
// the login page's exit question is left.
TEST_F(LaunchScreenTest, TheBackKeyWalksThePagesBackThenAsksWhetherToLeave) {
    const std::size_t stackBefore = Stack();
    TapPage("Image_Login/Button_Register");
    TapPage("Image_Register/Button_Privacy");
    ASSERT_TRUE(PageShown("Panel_Privacy"));
    EXPECT_EQ(Get<engine::Text>(LAUNCH, P("Panel_Privacy/Text_Title"))->text, Lang::getString("privacy_title"));
    EXPECT_EQ(Get<engine::Text>(LAUNCH, P("Panel_Privacy/Scroll View/Viewport/Content/Text"))->text,
              Lang::getString("privacy_content"));
    // One entry for the registration page and one for the privacy page above it.
    EXPECT_EQ(Stack(), stackBefore + 2);

    input.PressBack();
    harness.StepSeconds(0.5);
    EXPECT_FALSE(Visible(LAUNCH, P("Panel_Privacy"))) << "the privacy page closes when its clip ends";
    EXPECT_TRUE(PageShown("Image_Register"));
    Tap(LAUNCH, P("Panel_Privacy/Button_Back")); // hidden now: a second press must not pop again
    EXPECT_EQ(Stack(), stackBefore + 1);

    input.PressBack();
    harness.StepSeconds(0.5);
    EXPECT_TRUE(PageShown("Image_Login"));
    EXPECT_EQ(Stack(), stackBefore);

    // On the login page the key opens the exit question instead of closing a page. Cancelling must
    // leave the screen loaded and must not quit.
    input.PressBack();
    EXPECT_EQ(NextBox(), Lang::getString("is_exit"));
    CancelBox();
    EXPECT_TRUE(Loaded(LAUNCH));
    EXPECT_EQ(fakes.device->QuitCount(), 0);
    // The page's own back button has to ask the same question as the key, and this time the answer
    // is yes.
    Tap(LAUNCH, P("Image_Login/Button_Back"));
    EXPECT_EQ(NextBox(), Lang::getString("is_exit"));
    ConfirmBox();
    EXPECT_EQ(fakes.device->QuitCount(), 1);
    // The home screen's entry must not run while the launch screen is still above it.
    EXPECT_EQ(homeBackCalls, 0);
}

// Accepts either state of the program: if the password scene exists it has to open, otherwise a
// box has to say that it is unavailable. The launch screen stays loaded in both cases.
TEST_F(LaunchScreenTest, ForgetOpensThePasswordScreenOrSaysItIsNotThereYet) {
    Tap(LAUNCH, P("Image_Login/Button_Forget"));
    harness.StepFrames(3);
    if (ScreenOpener::Exists(Define::SCENE_RESET_PASSWORD)) {
        EXPECT_TRUE(Loaded(Define::SCENE_RESET_PASSWORD));
    } else {
        EXPECT_EQ(NextBox(), LanguageService::Instance().GetStringByKey("UIMain.TextUnavailable", "?"));
    }
    EXPECT_TRUE(Loaded(LAUNCH));
}

} // namespace
