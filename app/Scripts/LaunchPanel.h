#pragma once
// The launch screen "Launch": sign-in and registration, always loaded on top of "Main".
//
// Four pages in one screen: the login page "Image_Login", the first registration page
// "Image_Register" (account, password, privacy consent), the privacy text "Panel_Privacy" and the
// second registration page "Image_Register_2" (sex, birth year, education). Each opened sub-page
// has a back action on the back stack, so the back key walks the pages back like their
// "Button_Back"; on the login page the back key asks whether to leave the app.
//
// A successful "login" or "register" stores the tokens (the credential store) and the account,
// sets the Authorization header, unloads the screen, takes its back actions off the stack and
// hands over to HomePanel::Hand().enterCB. A refusal shows the server's "msg" and keeps every field.
// Passwords are only ever sent in the request body; nothing here logs or stores them.
//
// The component sits on the node that holds the four pages (fitted to the safe area).
// Main thread only.
#include "core/Component.h"
#include "core/Json.h"
#include "core/Math.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class Dropdown;
class InputField;
class Text;
class Toggle;
} // namespace engine

class LaunchPanel : public engine::Component {
    ENGINE_COMPONENT(LaunchPanel)
public:
    using Action = std::function<void()>;

    /// Shortest registration password, in characters.
    static constexpr int MIN_PASSWORD_LENGTH = 4;

    // [SECTION] form checks: the string-table key of the first failing check, "" when all pass
    /// Login: empty account "input_account", empty password "input_password" (no length check).
    static std::string CheckLogin(std::string_view account, std::string_view password);
    /// First registration page: the login checks, then a password under MIN_PASSWORD_LENGTH
    /// characters "input_password_len", then no consent "need_privacy".
    static std::string CheckRegistration(std::string_view account, std::string_view password, bool privacyAgree);
    /// Second registration page by option index (0 = the placeholder): "need_birth", then
    /// "need_education".
    static std::string CheckProfile(int yearIndex, int educationIndex);

    /// The "register" body for the second registration page's choices: sex, the year's text and
    /// the education option's code.
    static engine::JsonValue RegisterBody(const std::string& account, const std::string& password, int sex,
                                          const std::string& birth, int educationIndex);

    void OnStart() override;
    void OnDestroy() override;

    // [SECTION] state while the screen is open
    int currentSexIndex = 0;
    bool isPrivacyAgree = false;
    std::vector<std::string> yearList;
    /// Label colour of the selected sex option.
    engine::Color color{1.f, 0.62352943f, 0.21960784f, 1.f};
    /// Label colour of the other sex options: the text colour, so that they read as choosable.
    static constexpr engine::Color UNSELECTED_SEX_COLOR = engine::Color::Bytes(0x2B, 0x2F, 0x3A);

private:
    enum class Page { Login, Register, Privacy, Register2 };

    void FindElements();
    void FillLists();
    void WireLogin();
    void WireRegister();
    void WirePrivacy();
    void WireRegister2();

    void OnLoginPressed();
    void OnNextPressed();
    void OnRegisterPressed();
    void SelectSex(int index);
    /// Opens `page` over `from`: activates it, plays "page_in" on it and `fromClip` on `from`, and
    /// pushes its back action.
    void OpenPage(Page page, Page from, const char* fromClip, const Action& backAction);
    /// Whether the sub-page's back action is on the stack.
    bool IsOpen(Page page) const { return open_[std::size_t(page)]; }
    /// The back action of a sub-page: made with ActionManager::Create and pushed.
    Action MakeBackAction(Page page, Action body);

    /// Handles a "login" or "register" answer; `account` is the text typed on the sending page.
    void OnSignedIn(const engine::JsonValue& result, const std::string& account, bool registered);
    /// Pops the back actions this screen pushed, the open sub-pages' first.
    void RemoveBackActions();
    /// Runs `body` with this panel when the screen is still open (answers may come late).
    std::function<void(engine::JsonValue)> WhileOpen(std::function<void(LaunchPanel&, const engine::JsonValue&)> body);

    engine::Node* PageNode(Page page) const;

    std::array<engine::NodeRef, 4> pages_;
    engine::InputField* accountInput = nullptr;
    engine::InputField* passwordInput = nullptr;
    engine::InputField* accountRInput = nullptr;
    engine::InputField* passwordRInput = nullptr;
    engine::Dropdown* yearDropdown = nullptr;
    engine::Dropdown* educationDropdown = nullptr;
    std::array<engine::Toggle*, 3> sexToggles{};
    std::array<engine::Text*, 3> sexTexts{};
    std::array<engine::NodeRef, 3> sexBgs{};

    Action backRegAction, backPrivacyAction, backReg2Action;
    Action exitAction;
    /// The back actions of this screen on the stack: the login page's exit handler, and one per
    /// open sub-page (indexed by Page).
    bool exitPushed_ = false;
    std::array<bool, 4> open_{};
    bool signedIn_ = false;
    std::shared_ptr<LaunchPanel*> self_;
};
