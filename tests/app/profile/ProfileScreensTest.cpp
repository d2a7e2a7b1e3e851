// The profile screen "Info" and the password screen "ResetPassword", each loaded over a stand-in
// home screen and driven through its controls against scripted server answers.
#include "app/launch/AppScreenFixture.h"

#include "Scripts/Client/UserInfo.h"
#include "Scripts/InfoPanel.h"
#include "Scripts/ProfileOptions.h"
#include "Scripts/ResetPasswordPanel.h"
#include "Scripts/Utils/Utils.h"
#include "ui/Dropdown.h"
#include "ui/InputField.h"

namespace {

constexpr const char* INFO = "Info";
constexpr const char* RESET = "ResetPassword";

class ProfileScreensTest : public AppScreenTest {
protected:
    void SetUp() override {
        AppScreenTest::SetUp();
        // The screen below, with its own entry at the bottom of the back stack.
        harness.Scenes().DontDestroyOnLoad(
            harness.Scenes().Build(engine::JsonValue::parse(R"({"name": "Home", "children": [
              {"name": "EventSystem", "components": [{"type": "InputDispatcher"}]}]})"),
                                   "home stand-in"));
        Utils::Instance();
        ActionManager::Instance()->SetBegin([] {});
    }
    void OpenScreen(const char* scene) {
        ASSERT_TRUE(harness.Boot(scene));
        harness.StepFrames(2);
        ASSERT_EQ(Stack(), 2u) << "the close action is on the back stack";
    }
    void OpenInfo(const std::string& profile) {
        InfoPanel::Hand().infoJSON = engine::JsonValue::parse(profile);
        OpenScreen(INFO);
    }
    /// A signed-in user, as the credential store and the settings hold one.
    void SignIn() {
        fakes.secureStore->SetString("access_token", "acc-1");
        fakes.secureStore->SetString("refresh_token", "ref-1");
        fakes.settings->SetString("account", "amy");
    }
    engine::Dropdown* Year() { return Get<engine::Dropdown>(INFO, "Panel/Dropdown_Year"); }
    engine::Dropdown* Education() { return Get<engine::Dropdown>(INFO, "Panel/Dropdown_Education"); }
    void Type(const std::string& field, const std::string& text) {
        auto* input = Get<engine::InputField>(RESET, "Panel/Panel/" + field + "/InputField");
        ASSERT_TRUE(input) << field;
        input->SetText(text);
    }
    void Press(const char* scene, const std::string& button) {
        Tap(scene, button);
        Settle();
    }
    /// The box text, and the box closed with its button.
    std::string TakeBox() {
        const std::string text = NextBox();
        ConfirmBox();
        harness.StepFrames(3);
        return text;
    }
    static std::string Localized(const char* key) { return LanguageService::Instance().GetStringByKey(key, "?"); }
    std::size_t Stack() { return ActionManager::Instance()->BackHandlerCount(); }
};

// [SECTION] "Info"

TEST_F(ProfileScreensTest, InfoSelectsTheHandedOverProfileAndSendsItBackUnchanged) {
    Answer("account/reset-info", R"({"success": true})");
    OpenInfo(R"({"birth": "1980", "education": 6})");
    EXPECT_EQ(Year()->SelectedText(), "1980");
    EXPECT_EQ(Education()->SelectedText(), Lang::getString("education_7"));

    Press(INFO, "Panel/Button_Ok");
    ASSERT_EQ(Bodies("account/reset-info").size(), 1u);
    EXPECT_EQ(Bodies("account/reset-info")[0], engine::JsonValue::parse(R"({"birth": "1980", "education": 6})"));
    EXPECT_EQ(TakeBox(), Localized("UIAccount.TextChanged"));
    harness.StepFrames(3);
    EXPECT_FALSE(Loaded(INFO)) << "its OK closes the screen";
    EXPECT_EQ(Stack(), 1u);
}

TEST_F(ProfileScreensTest, InfoLeavesAProfileOutsideTheListsOnThePlaceholders) {
    // Today is 2025-06-01: the years offered are 2022 down to 1922.
    struct Case {
        const char* profile;
        int year, education;
    };
    const Case cases[] = {{R"({"birth": "2022", "education": 0})", 1, ProfileOptions::EducationOptionIndex(0)},
                          {R"({"birth": "1922", "education": 3})", 101, ProfileOptions::EducationOptionIndex(3)},
                          {R"({"birth": "2023", "education": 7})", 0, 0},
                          {R"({"birth": "1921", "education": -1})", 0, 0},
                          {R"({"birth": 1980, "education": "2"})", 0, 0},
                          {R"({})", 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile);
        OpenInfo(c.profile);
        EXPECT_EQ(Year()->Value(), c.year);
        EXPECT_EQ(Education()->Value(), c.education);
    }
}

TEST_F(ProfileScreensTest, InfoFailuresKeepTheScreenOpenWithTheChosenValues) {
    struct Case {
        const char* name;
        int year, education;
        const char* answer; ///< nullptr: no request is expected
        std::string shown;
    };
    const Case cases[] = {
        {"no year", 0, 3, nullptr, Lang::getString("need_birth")},
        {"no education", 5, 0, nullptr, Lang::getString("need_education")},
        {"refused", 5, 3, R"({"errcode": 1001, "msg": "欄位錯誤"})", "欄位錯誤"},
        {"no success", 5, 3, R"({})", Localized("UIAccount.TextChangeFailed")},
        {"success false", 5, 3, R"({"success": false})", Localized("UIAccount.TextChangeFailed")},
        {"success not a flag", 5, 3, R"({"success": "yes"})", Localized("UIAccount.TextChangeFailed")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fakes.http->Clear();
        if (c.answer) Answer("account/reset-info", c.answer);
        OpenInfo(R"({})");
        Year()->SetValue(c.year);
        Education()->SetValue(c.education);
        Press(INFO, "Panel/Button_Ok");
        EXPECT_EQ(Bodies("account/reset-info").size(), c.answer ? 1u : 0u);
        EXPECT_EQ(TakeBox(), c.shown);
        EXPECT_TRUE(Loaded(INFO));
        EXPECT_EQ(Year()->Value(), c.year);
        EXPECT_EQ(Education()->Value(), c.education);
        EXPECT_FALSE(LoadingPanel::IsShow());
    }
}

TEST_F(ProfileScreensTest, TheBackKeyAndTheBackButtonCloseEitherScreen) {
    for (const char* scene : {INFO, RESET}) {
        SCOPED_TRACE(scene);
        OpenScreen(scene);
        input.PressBack();
        harness.StepFrames(3);
        EXPECT_FALSE(Loaded(scene));
        EXPECT_EQ(Stack(), 1u);

        OpenScreen(scene);
        const int clicks = Clicks();
        Tap(scene, "Panel/Button_Back");
        harness.StepFrames(3);
        EXPECT_FALSE(Loaded(scene));
        EXPECT_EQ(Clicks() - clicks, 1);
        EXPECT_EQ(Stack(), 1u);
    }
}

// [SECTION] "ResetPassword"

TEST(ResetPasswordChecks, TheFirstFailingCheckNamesItsText) {
    struct Case {
        bool isLogin;
        const char *account, *password, *password2, *key;
    };
    const Case cases[] = {
        {false, "", "abcd", "abcd", "input_account"},
        {true, "", "abcd", "abcd", ""}, // signed in: no account needed
        {false, "amy", "", "", "input_password_new"},
        {false, "amy", "abcd", "", "input_password_new_2"},
        {false, "amy", "abc", "abd", "input_password_error"}, // before the length check
        {false, "amy", "abc", "abc", "input_password_len"},
        {false, "amy", "密碼四字", "密碼四字", ""}, // four characters, twelve bytes
        {false, "amy", "密碼字", "密碼字", "input_password_len"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResetPasswordPanel::Check(c.isLogin, c.account, c.password, c.password2), c.key)
            << c.account << " / " << c.password << " / " << c.password2;
}

TEST_F(ProfileScreensTest, SignedInTheAccountFieldIsHiddenAndTheRefreshTokenProvesTheUser) {
    SignIn();
    Answer("account/reset-password", R"({"success": true})");
    OpenScreen(RESET);
    EXPECT_FALSE(Visible(RESET, "Panel/Panel/Panel_Account"));
    EXPECT_FALSE(Visible(RESET, "Panel/Text_Desc"));
    Type("Panel_Password", "newpass");
    Type("Panel_Password_2", "newpass");
    Press(RESET, "Panel/Panel/Button_Reset");

    ASSERT_EQ(Bodies("account/reset-password").size(), 1u);
    EXPECT_EQ(Bodies("account/reset-password")[0],
              engine::JsonValue::parse(R"({"password": "newpass", "password2": "newpass", "refresh_token": "ref-1"})"));
    EXPECT_EQ(TakeBox(), Localized("UIAccount.TextChanged"));
    EXPECT_FALSE(Loaded(RESET));
    EXPECT_EQ(fakes.secureStore->GetString("access_token"), "acc-1") << "the stored tokens stay";
    EXPECT_EQ(fakes.secureStore->GetString("refresh_token"), "ref-1");
}

TEST_F(ProfileScreensTest, SignedOutTheAccountAndThisDeviceAreSentAndARefusalKeepsTheForm) {
    struct Case {
        const char* answer;
        std::string shown;
    };
    const Case cases[] = {{R"({"success": false})", Localized("UIAccount.TextResetRefused")},
                          {R"({"errcode": 1103, "msg": "兩次密碼不同"})", "兩次密碼不同"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        fakes.http->Clear();
        Answer("account/reset-password", c.answer);
        OpenScreen(RESET);
        EXPECT_TRUE(Visible(RESET, "Panel/Panel/Panel_Account"));
        EXPECT_TRUE(Visible(RESET, "Panel/Text_Desc"));
        Type("Panel_Account", "amy");
        Type("Panel_Password", "newpass");
        Type("Panel_Password_2", "newpass");
        Press(RESET, "Panel/Panel/Button_Reset");
        ASSERT_EQ(Bodies("account/reset-password").size(), 1u);
        EXPECT_EQ(Bodies("account/reset-password")[0],
                  engine::JsonValue::parse(R"({"password": "newpass", "password2": "newpass", "account": "amy",
                                              "device_id": ")" +
                                           Utils::GetDeviceID() + R"("})"));
        EXPECT_EQ(TakeBox(), c.shown);
        EXPECT_TRUE(Loaded(RESET));
        EXPECT_EQ(Get<engine::InputField>(RESET, "Panel/Panel/Panel_Account/InputField")->GetText(), "amy");
        EXPECT_EQ(Get<engine::InputField>(RESET, "Panel/Panel/Panel_Password/InputField")->GetText(), "newpass");
    }
}

TEST_F(ProfileScreensTest, AFailedCheckSendsNothingAndAPendingResetIsNotSentTwice) {
    OpenScreen(RESET);
    Type("Panel_Account", "amy");
    Type("Panel_Password", "abc");
    Type("Panel_Password_2", "abc");
    Press(RESET, "Panel/Panel/Button_Reset");
    EXPECT_EQ(TakeBox(), Lang::getString("input_password_len"));
    EXPECT_TRUE(Bodies("account/reset-password").empty());

    // An answer slow enough that the second tap comes before it.
    engine::FakeHttpReply slow = engine::FakeHttpReply::Status(200, R"({"success": true})");
    slow.delayMs = 300;
    fakes.http->Script("account/reset-password", slow);
    Type("Panel_Password", "abcd");
    Type("Panel_Password_2", "abcd");
    Tap(RESET, "Panel/Panel/Button_Reset");
    Tap(RESET, "Panel/Panel/Button_Reset");
    Settle();
    EXPECT_EQ(Bodies("account/reset-password").size(), 1u);
}

} // namespace
