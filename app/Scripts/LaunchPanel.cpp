#include "Scripts/LaunchPanel.h"

#include "Language/LanguageService.h"
#include "Scripts/Client/UserInfo.h"
#include "Scripts/Define.h"
#include "Scripts/HomePanel.h"
#include "Scripts/LoadingPanel.h"
#include "Scripts/MessagePanel.h"
#include "Scripts/Network/Restful.h"
#include "Scripts/ProfileOptions.h"
#include "Scripts/ScreenOpener.h"
#include "Scripts/Utils/ActionManager.h"
#include "Scripts/Utils/AudioManager.h"
#include "Scripts/Utils/Lang.h"
#include "Scripts/Utils/Utils.h"
#include "anim/Animation.h"
#include "core/Clock.h"
#include "core/Engine.h"
#include "core/Log.h"
#include "platform/Device.h"
#include "scene/SceneManager.h"
#include "ui/Button.h"
#include "ui/Dropdown.h"
#include "ui/Image.h"
#include "ui/InputField.h"
#include "ui/OpacityGroup.h"
#include "ui/Text.h"
#include "ui/Toggle.h"

ENGINE_REGISTER_COMPONENT(LaunchPanel)

namespace {

constexpr const char* PAGE_PATHS[] = {"Image_Login", "Image_Register", "Panel_Privacy", "Image_Register_2"};

constexpr const char* PATH_PRIVACY_TEXT = "Scroll View/Viewport/Content/Text";
/// Room below the privacy text inside its scroll content, canvas units.
constexpr float PRIVACY_BOTTOM_MARGIN = 40;

constexpr const char* CLIP_IN = "page_in";
constexpr const char* CLIP_OUT = "page_out";
constexpr const char* CLIP_FADE_IN = "page_fadein";
constexpr const char* CLIP_FADE_OUT = "page_fadeout";

int CharacterCount(std::string_view text) {
    int count = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++count;
    return count;
}

std::string StringField(const engine::JsonValue& result, const char* key) {
    auto it = result.find(key);
    return it != result.end() && it->is_string() ? it->get<std::string>() : std::string();
}

void ShowKey(const std::string& key) { MessagePanel::ShowMessage(Lang::getString(key)); }

/// Makes a top-anchored text as tall as its wrapped lines, and its parent (a scroll list's
/// content) tall enough to scroll to its end. Layout groups measure texts unwrapped, so the long
/// privacy text is sized here.
void FitToText(engine::Text& text) {
    engine::Node* node = text.GetNode();
    const float height = text.PreferredHeight();
    node->Rect().sizeDelta.y = height;
    if (engine::Node* content = node->Parent())
        content->Rect().sizeDelta.y = -node->Rect().anchoredPosition.y + height + PRIVACY_BOTTOM_MARGIN;
}

template <class T> T* ComponentAt(engine::Node* page, const char* path) {
    engine::Node* node = page ? page->Find(path) : nullptr;
    return node ? node->GetComponent<T>() : nullptr;
}

engine::Button* ButtonAt(engine::Node* page, const char* path) { return ComponentAt<engine::Button>(page, path); }

void OnClick(engine::Node* page, const char* path, std::function<void()> handler) {
    if (engine::Button* button = ButtonAt(page, path)) button->onClick.AddListener(std::move(handler));
}

engine::Animation* AnimationOf(engine::Node* page) { return page ? page->GetComponent<engine::Animation>() : nullptr; }

void Play(engine::Node* page, const char* clip, std::function<void()> done = {}) {
    if (ActionManager* actions = ActionManager::Instance())
        actions->PlayAnimation(page, AnimationOf(page), clip, std::move(done)); // ends with the page
}

} // namespace

// [SECTION] form checks

std::string LaunchPanel::CheckLogin(std::string_view account, std::string_view password) {
    if (account.empty()) return "input_account";
    if (password.empty()) return "input_password";
    return "";
}

std::string LaunchPanel::CheckRegistration(std::string_view account, std::string_view password, bool privacyAgree) {
    if (std::string failed = CheckLogin(account, password); !failed.empty()) return failed;
    if (CharacterCount(password) < MIN_PASSWORD_LENGTH) return "input_password_len";
    if (!privacyAgree) return "need_privacy";
    return "";
}

std::string LaunchPanel::CheckProfile(int yearIndex, int educationIndex) {
    if (yearIndex <= 0) return "need_birth";
    if (!ProfileOptions::EducationCode(educationIndex)) return "need_education";
    return "";
}

engine::JsonValue LaunchPanel::RegisterBody(const std::string& account, const std::string& password, int sex,
                                            const std::string& birth, int educationIndex) {
    engine::JsonValue body = engine::JsonValue::object();
    body["account"] = account;
    body["password"] = password;
    body["sex"] = sex;
    body["birth"] = birth;
    body["education"] = ProfileOptions::EducationCode(educationIndex).value_or(0);
    return body;
}

// [SECTION] opening

void LaunchPanel::OnStart() {
    self_ = std::make_shared<LaunchPanel*>(this);
    Utils::SafeArea(GetNode());
    FindElements();
    FillLists();
    if (engine::Text* title = ComponentAt<engine::Text>(PageNode(Page::Privacy), "Text_Title"))
        title->text = Lang::getString("privacy_title");
    if (engine::Text* body = ComponentAt<engine::Text>(PageNode(Page::Privacy), PATH_PRIVACY_TEXT)) {
        body->text = Lang::getString("privacy_content");
        FitToText(*body);
    }
    WireLogin();
    WireRegister();
    WirePrivacy();
    WireRegister2();

    exitAction = [] {
        AudioManager::PlayClick();
        MessagePanel::ShowOkCancel(Lang::getString("is_exit"), [] { engine::Device::Current().Quit(); });
    };
    if (ActionManager* actions = ActionManager::Instance()) {
        actions->Push(exitAction);
        exitPushed_ = true;
    }
}

void LaunchPanel::OnDestroy() {
    // Answers that arrive after the screen went find no panel.
    if (self_) *self_ = nullptr;
    // Unloaded by anything but a sign-in (a screen change): leave no action of this screen behind.
    if (!signedIn_) RemoveBackActions();
}

void LaunchPanel::FindElements() {
    engine::Node* root = GetNode();
    for (std::size_t i = 0; i < pages_.size(); ++i) pages_[i] = root->Find(PAGE_PATHS[i]);
    engine::Node* login = PageNode(Page::Login);
    engine::Node* reg = PageNode(Page::Register);
    engine::Node* reg2 = PageNode(Page::Register2);
    accountInput = ComponentAt<engine::InputField>(login, "InputField_Account");
    passwordInput = ComponentAt<engine::InputField>(login, "InputField_Password");
    accountRInput = ComponentAt<engine::InputField>(reg, "InputField_Account");
    passwordRInput = ComponentAt<engine::InputField>(reg, "InputField_Password");
    yearDropdown = ComponentAt<engine::Dropdown>(reg2, "Dropdown_Year");
    educationDropdown = ComponentAt<engine::Dropdown>(reg2, "Dropdown_Education");
    for (int i = 0; i < 3; ++i) {
        const std::string name = "Toggle_" + std::to_string(i + 1);
        engine::Node* toggle = reg2 ? reg2->Find(name) : nullptr;
        sexToggles[i] = toggle ? toggle->GetComponent<engine::Toggle>() : nullptr;
        sexTexts[i] = toggle ? ComponentAt<engine::Text>(toggle, "Label") : nullptr;
        sexBgs[i] = toggle ? toggle->Find("Background") : nullptr;
    }
}

void LaunchPanel::FillLists() {
    yearList = ProfileOptions::YearList(engine::Dates::Today().year);
    if (yearDropdown) {
        yearDropdown->ClearOptions();
        yearDropdown->AddOptions(yearList);
        yearDropdown->RefreshShownValue();
    }
    if (educationDropdown) {
        educationDropdown->ClearOptions();
        educationDropdown->AddOptions(ProfileOptions::EducationList());
        educationDropdown->RefreshShownValue();
    }
}

// [SECTION] login page

void LaunchPanel::WireLogin() {
    engine::Node* login = PageNode(Page::Login);
    OnClick(login, "Button_Back", [this] { exitAction(); });
    OnClick(login, "Button_Login", [this] { OnLoginPressed(); });
    OnClick(login, "Button_Register", [this] {
        AudioManager::PlayClick();
        if (IsOpen(Page::Register)) return; // already opening
        OpenPage(Page::Register, Page::Login, CLIP_FADE_OUT, backRegAction);
    });
    OnClick(login, "Button_Forget", [] {
        AudioManager::PlayClick();
        ScreenOpener::LoadOnTop(Define::SCENE_RESET_PASSWORD);
    });
}

void LaunchPanel::OnLoginPressed() {
    AudioManager::PlayClick();
    const std::string account = accountInput ? accountInput->GetText() : "";
    const std::string password = passwordInput ? passwordInput->GetText() : "";
    if (std::string failed = CheckLogin(account, password); !failed.empty()) return ShowKey(failed);
    engine::JsonValue body = engine::JsonValue::object();
    body["account"] = account;
    body["password"] = password;
    Restful::Instance()->RequestAsync(Define::API_Login, std::move(body),
                                      WhileOpen([account](LaunchPanel& self, const engine::JsonValue& result) {
                                          self.OnSignedIn(result, account, false);
                                      }));
}

// [SECTION] first registration page and privacy page

void LaunchPanel::WireRegister() {
    engine::Node* reg = PageNode(Page::Register);
    if (engine::Toggle* privacy = ComponentAt<engine::Toggle>(reg, "Toggle_Privacy")) {
        isPrivacyAgree = privacy->IsOn();
        privacy->onValueChanged.AddListener([this](bool on) {
            AudioManager::PlayClick();
            isPrivacyAgree = on;
        });
    }
    OnClick(reg, "Button_Privacy", [this] {
        AudioManager::PlayClick();
        if (IsOpen(Page::Privacy) || IsOpen(Page::Register2)) return;
        OpenPage(Page::Privacy, Page::Register, CLIP_FADE_OUT, backPrivacyAction);
    });
    OnClick(reg, "Button_Next", [this] { OnNextPressed(); });

    backRegAction = MakeBackAction(Page::Register, [this] {
        Play(PageNode(Page::Register), CLIP_OUT);
        Play(PageNode(Page::Login), CLIP_FADE_IN);
    });
    OnClick(reg, "Button_Back", [this] {
        if (IsOpen(Page::Register) && !IsOpen(Page::Privacy) && !IsOpen(Page::Register2)) backRegAction();
    });
}

void LaunchPanel::WirePrivacy() {
    engine::Node* privacy = PageNode(Page::Privacy);
    backPrivacyAction = MakeBackAction(Page::Privacy, [this] {
        engine::NodeRef page = PageNode(Page::Privacy);
        Play(page.Get(), CLIP_OUT, [page] {
            if (engine::Node* node = page.Get()) node->SetActive(false);
        });
        Play(PageNode(Page::Register), CLIP_FADE_IN);
    });
    OnClick(privacy, "Button_Back", [this] {
        if (IsOpen(Page::Privacy)) backPrivacyAction();
    });
}

void LaunchPanel::OnNextPressed() {
    AudioManager::PlayClick();
    if (LoadingPanel::IsShow()) return;
    const std::string account = accountRInput ? accountRInput->GetText() : "";
    const std::string password = passwordRInput ? passwordRInput->GetText() : "";
    if (std::string failed = CheckRegistration(account, password, isPrivacyAgree); !failed.empty())
        return ShowKey(failed);
    LoadingPanel::Show();
    engine::JsonValue body = engine::JsonValue::object();
    body["account"] = account;
    Restful::Instance()->RequestAsync(
        Define::API_AccountCheck, std::move(body), WhileOpen([](LaunchPanel& self, const engine::JsonValue& result) {
            LoadingPanel::Close();
            if (Restful::IsRefused(result)) return MessagePanel::ShowMessage(Restful::RefusalMessage(result));
            // The user went back to the login page or on to the privacy text meanwhile.
            if (!self.IsOpen(Page::Register) || self.IsOpen(Page::Privacy) || self.IsOpen(Page::Register2)) return;
            self.OpenPage(Page::Register2, Page::Register, CLIP_FADE_OUT, self.backReg2Action);
            MessagePanel::ShowMessage(LanguageService::Instance().GetStringByKey(
                "UILaunch.TextProfileHint", "為正確評估認知表現，請確實填選出生年份和教育程度。"));
        }));
}

// [SECTION] second registration page

void LaunchPanel::WireRegister2() {
    engine::Node* reg2 = PageNode(Page::Register2);
    for (int i = 0; i < 3; ++i) {
        if (!sexToggles[i]) continue;
        sexToggles[i]->onValueChanged.AddListener([this, i](bool on) {
            if (!on || i == currentSexIndex) return;
            AudioManager::PlayClick();
            SelectSex(i);
        });
    }
    // The first option is current when the screen opens.
    currentSexIndex = -1;
    SelectSex(0);

    OnClick(reg2, "Button_Register", [this] { OnRegisterPressed(); });
    backReg2Action = MakeBackAction(Page::Register2, [this] {
        Play(PageNode(Page::Register2), CLIP_OUT);
        Play(PageNode(Page::Register), CLIP_FADE_IN);
    });
    OnClick(reg2, "Button_Back", [this] {
        if (IsOpen(Page::Register2)) backReg2Action();
    });
}

void LaunchPanel::SelectSex(int index) {
    const int previous = currentSexIndex;
    if (previous >= 0 && previous < 3 && previous != index) {
        if (sexToggles[previous]) {
            sexToggles[previous]->SetIsOnWithoutNotify(false);
            sexToggles[previous]->SetInteractable(true);
        }
        if (sexTexts[previous]) sexTexts[previous]->color = UNSELECTED_SEX_COLOR;
        if (engine::Node* bg = sexBgs[previous].Get()) bg->SetActive(true);
    }
    if (sexToggles[index]) {
        sexToggles[index]->SetIsOnWithoutNotify(true);
        sexToggles[index]->SetInteractable(false);
    }
    if (sexTexts[index]) sexTexts[index]->color = color;
    if (engine::Node* bg = sexBgs[index].Get()) bg->SetActive(false);
    currentSexIndex = index;
}

void LaunchPanel::OnRegisterPressed() {
    AudioManager::PlayClick();
    if (LoadingPanel::IsShow()) return;
    const int yearIndex = yearDropdown ? yearDropdown->Value() : 0;
    const int educationIndex = educationDropdown ? educationDropdown->Value() : 0;
    if (std::string failed = CheckProfile(yearIndex, educationIndex); !failed.empty()) return ShowKey(failed);
    const std::string account = accountRInput ? accountRInput->GetText() : "";
    const std::string password = passwordRInput ? passwordRInput->GetText() : "";
    LoadingPanel::Show();
    Restful::Instance()->RequestAsync(
        Define::API_Register,
        RegisterBody(account, password, currentSexIndex, yearDropdown->SelectedText(), educationIndex),
        WhileOpen(
            [account](LaunchPanel& self, const engine::JsonValue& result) { self.OnSignedIn(result, account, true); }));
}

// [SECTION] signing in

void LaunchPanel::OnSignedIn(const engine::JsonValue& result, const std::string& account, bool registered) {
    if (signedIn_) return; // a second login answer while the screen goes
    if (Restful::IsRefused(result)) {
        MessagePanel::ShowMessage(Restful::RefusalMessage(result));
        LoadingPanel::Close();
        return;
    }
    if (registered) ShowKey("register_success");
    HomePanel::Hand().isNewUser = registered;
    const std::string accessToken = StringField(result, "access_token");
    const std::string refreshToken = StringField(result, "refresh_token");
    UserInfo* user = UserInfo::Instance();
    user->SetLocalAccessToken(accessToken);
    user->SetAccessToken(accessToken);
    user->SetLocalRefreshToken(refreshToken);
    user->SetRefreshToken(refreshToken);
    user->SetLocalAccount(account);
    user->SetAccount(account);
    Restful::Instance()->SetAuthorization("Bearer " + accessToken);

    signedIn_ = true;
    if (engine::Engine* engine = engine::Engine::CurrentOrNull()) engine->Scenes().Unload(Define::SCENE_LAUNCH);
    RemoveBackActions();
    if (HomePanel::Hand().enterCB) {
        // Copied: the step may replace enterCB while it runs.
        const std::function<void()> enter = HomePanel::Hand().enterCB;
        enter();
    }
    LoadingPanel::Close();
}

void LaunchPanel::RemoveBackActions() {
    // At the end of the process the manager may be gone already: nothing is left to remove then.
    ActionManager* actions = ActionManager::Available();
    int count = exitPushed_ ? 1 : 0;
    for (bool open : open_) count += open ? 1 : 0;
    open_ = {};
    exitPushed_ = false;
    if (!actions) return;
    for (; count > 0 && actions->BackHandlerCount() > 0; --count) actions->Pop();
}

std::function<void(engine::JsonValue)>
LaunchPanel::WhileOpen(std::function<void(LaunchPanel&, const engine::JsonValue&)> body) {
    std::weak_ptr<LaunchPanel*> weak = self_;
    return [weak, body = std::move(body)](engine::JsonValue result) {
        std::shared_ptr<LaunchPanel*> self = weak.lock();
        if (!self || !*self) {
            LoadingPanel::Close();
            return;
        }
        body(**self, result);
    };
}

// [SECTION] pages

void LaunchPanel::OpenPage(Page page, Page from, const char* fromClip, const Action& backAction) {
    engine::Node* node = PageNode(page);
    if (!node) return;
    node->SetActive(true);
    if (auto* group = node->GetComponent<engine::OpacityGroup>()) group->alpha = 1;
    Play(PageNode(from), fromClip);
    Play(node, CLIP_IN);
    if (ActionManager* actions = ActionManager::Instance()) {
        actions->Push(backAction);
        open_[std::size_t(page)] = true;
    }
}

LaunchPanel::Action LaunchPanel::MakeBackAction(Page page, Action body) {
    ActionManager* actions = ActionManager::Instance();
    Action back = [this, page, body = std::move(body)] {
        AudioManager::PlayClick();
        open_[std::size_t(page)] = false;
        body();
    };
    return actions ? actions->Create(std::move(back)) : back;
}

engine::Node* LaunchPanel::PageNode(Page page) const { return pages_[std::size_t(page)].Get(); }
