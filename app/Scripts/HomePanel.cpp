#include "Scripts/HomePanel.h"

#include "Language/LanguageInfo.h"
#include "Language/LanguageService.h"
#include "Language/LanguageText.h"
#include "Scripts/AnalyzePanel.h"
#include "Scripts/CatalogueSync.h"
#include "Scripts/Client/UserInfo.h"
#include "Scripts/Define.h"
#include "Scripts/Game/GameTraits.h"
#include "Scripts/InfoPanel.h"
#include "Scripts/LoadingPanel.h"
#include "Scripts/MessagePanel.h"
#include "Scripts/Network/Restful.h"
#include "Scripts/Network/Services.h"
#include "Scripts/ProfileOptions.h"
#include "Scripts/RankPanel.h"
#include "Scripts/ScreenOpener.h"
#include "Scripts/TrainPanel.h"
#include "Scripts/Utils/ActionManager.h"
#include "Scripts/Utils/AudioManager.h"
#include "Scripts/Utils/EmojiUtils.h"
#include "Scripts/Utils/Lang.h"
#include "Scripts/Utils/RequestPermission.h"
#include "Scripts/Utils/SystemManager.h"
#include "Scripts/Utils/Utils.h"
#include "core/Clock.h"
#include "core/Engine.h"
#include "core/Log.h"
#include "gfx/Utf8.h"
#include "platform/Device.h"
#include "platform/Settings.h"
#include "scene/SceneManager.h"
#include "ui/Button.h"
#include "ui/Dropdown.h"
#include "ui/Image.h"
#include "ui/ScrollRect.h"
#include "ui/Text.h"

#include <algorithm>
#include <type_traits>
#include <thread>

ENGINE_REGISTER_COMPONENT(HomePanel)

namespace {

constexpr const char* PATH_PANEL = "Panel";
constexpr const char* PANEL_PATHS[] = {"Panel/Panel_Home", "Panel/Panel_Train", "Panel/Panel_Rank",
                                       "Panel/Panel_Analyze", "Panel/Panel_Menu/Panel_Menu"};
constexpr const char* BUTTON_PATHS[] = {"Panel/Panel_Bottom/Button_Home", "Panel/Panel_Bottom/Button_Train",
                                        "Panel/Panel_Bottom/Button_Rank", "Panel/Panel_Bottom/Button_Analyze",
                                        "Panel/Panel_Bottom/Button_Menu"};
constexpr const char* PATH_BAR = "Panel/Panel_Bottom/Image_bar";
constexpr const char* PATH_EXIT_BUTTON = "Panel/Button_Exit";
constexpr const char* PATH_MASK = "Panel/Panel_Mask";
constexpr const char* PATH_EXIT_BOX = "Panel/Image_Exit";
constexpr const char* PATH_ACCOUNT = "Text_Account";
constexpr const char* PATH_HELLO = "Image_Hello/Text_Hello";
constexpr const char* KEY_HELLO_NEW = "UIMain.TextHelloNew";
constexpr const char* PATH_SLOGAN = "Text_Slogan";
constexpr const char* PATH_MENU_SCROLL = "Scroll View";
constexpr const char* PATH_GROUP_TITLES = "Scroll View/Viewport/Content/ScrollView_";
constexpr const char* PATH_MENU_VERSION = "Scroll View/Viewport/Content/Panel_Version/Text";
constexpr const char* PATH_MENU_LANGUAGE = "Scroll View/Viewport/Content/Panel_Language/Dropdown";
const engine::Color TAB_SELECTED = engine::Color::Bytes(0x4C, 0x7D, 0xF0);
const engine::Color TAB_NORMAL = engine::Color::Bytes(0x9A, 0xA3, 0xB8);
/// Squared distance below which the marker counts as arrived.
constexpr float BAR_ARRIVED_SQUARED = 9.99999944e-11f;

bool Refused(const engine::JsonValue& result) {
    auto it = result.find("errcode");
    return it != result.end() && it->is_number() && it->get<double>() > 0;
}

std::string Msg(const engine::JsonValue& result) {
    auto it = result.find("msg");
    return it != result.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string Localized(std::string_view key, std::string_view fallback) {
    return LanguageService::Instance().GetStringByKey(key, fallback);
}

void Quit() { engine::Device::Current().Quit(); }

engine::Text* TextAt(engine::Node* parent, const char* path) {
    engine::Node* node = parent ? parent->FindOrNull(path) : nullptr;
    return node ? node->GetComponent<engine::Text>() : nullptr;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

/// The UTF-16 unit of "\uXXXX" starting at `at`, or -1.
int EscapedUnit(std::string_view text, std::size_t at) {
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return -1;
    int unit = 0;
    for (std::size_t i = at + 2; i < at + 6; ++i) {
        const int digit = HexValue(text[i]);
        if (digit < 0) return -1;
        unit = unit * 16 + digit;
    }
    return unit;
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

} // namespace

void HomePanel::ResetForTests() {
    panelIndex = 0;
    enterCB = nullptr;
    isInit = false;
    isFirstNewsLoad = false;
    isNewUser = false;
}

// [SECTION] texts

std::string HomePanel::UnescapeNews(std::string_view text) {
    std::string lines(text);
    ReplaceAll(lines, "\\r\\n", "\n");
    ReplaceAll(lines, "\\n", "\n");
    std::string out;
    out.reserve(lines.size());
    for (std::size_t i = 0; i < lines.size();) {
        const int unit = EscapedUnit(lines, i);
        if (unit < 0) {
            out += lines[i++];
            continue;
        }
        i += 6;
        char32_t cp = char32_t(unit);
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            // A high surrogate joins the low one that follows; alone it has no character.
            const int low = EscapedUnit(lines, i);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                cp = 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(low) - 0xDC00);
                i += 6;
            } else {
                cp = 0xFFFD;
            }
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            cp = 0xFFFD;
        }
        engine::Utf8::Append(out, cp);
    }
    return out;
}

std::string HomePanel::ProfileCheckText(const engine::JsonValue& needInfo) {
    std::string birth;
    int education = -1;
    if (auto it = needInfo.find("birth"); it != needInfo.end() && it->is_string()) birth = it->get<std::string>();
    if (auto it = needInfo.find("education"); it != needInfo.end() && it->is_number_integer())
        education = it->get<int>();
    const std::string text = Localized("UIMain.TextProfileCheck",
                                       "為正確評估認知表現，\n請確認出生年份和教育程度。\n\n出生年: {0}年\n教育程度: {{0}}\n");
    return LanguageService::FormatPasses(text, {birth, Lang::getString(ProfileOptions::EducationKey(education))});
}

std::string HomePanel::AcceptLanguageFor(const std::string& language) {
    return language == "Chinese" ? "zh-TW" : "en";
}

int HomePanel::StoredLanguageIndex() {
    return engine::Settings::Current().GetString(Define::PP_Language, "Chinese") == "Chinese" ? 0 : 1;
}

// [SECTION] opening

void HomePanel::Configure(const engine::JsonValue& props) {
    auto read = [&props](const char* key, auto& target) {
        auto it = props.find(key);
        if (it == props.end() || !it->is_array()) return;
        for (std::size_t i = 0; i < target.size() && i < it->size(); ++i) {
            using Value = std::decay_t<decltype(target[0])>;
            const engine::JsonValue& value = (*it)[i];
            if constexpr (std::is_same_v<Value, std::string>) {
                if (value.is_string()) target[i] = value.get<std::string>();
            } else if (value.is_number()) {
                target[i] = value.get<int>();
            }
        }
    };
    read("fonts", fonts);
    read("fontSizes", fontSizes);
}

void HomePanel::OnCreate() {
    Lang* lang = Lang::Instance();
    if (!lang || lang->isLoad()) return;
    const std::string language = engine::Settings::Current().GetString(Define::PP_Language, "Chinese");
    lang->LoadAsset(language);
    LanguageService::Instance().SetLanguage(LanguageInfo(language));
    if (Restful* rest = Restful::Instance()) rest->SetAcceptLanguage(AcceptLanguageFor(language));
    if (EmojiUtils* emoji = EmojiUtils::Instance()) emoji->Load();
}

void HomePanel::OnStart() {
    self_ = std::make_shared<HomePanel*>(this);
    // The managers this screen leans on live from here on (the back key, the click sound).
    Utils::Instance();
    if (AudioManager* audio = AudioManager::Instance()) audio->PlayMusic(Define::Main);
    if (Restful* rest = Restful::Instance()) rest->SetTimeout(REST_TIMEOUT_SECONDS);

    Utils::SafeArea(GetNode()->Find(PATH_PANEL));
    FindElements();
    challengeDate = engine::Settings::Current().GetString(Define::PP_ChallengeDate, "");
    WireTabs();

    for (int i = 0; i < TAB_COUNT; ++i)
        if (engine::Node* panel = panels_[std::size_t(i)].Get()) panel->SetActive(i == int(Tab::Home));
    currentPanel = TabPanel(Tab::Home);
    currentBtn = buttons_[std::size_t(Tab::Home)];
    for (int i = 0; i < TAB_COUNT; ++i) MarkTab(buttons_[std::size_t(i)].Get(), i == int(Tab::Home));
    if (engine::Button* home = TabButton(Tab::Home)) home->SetInteractable(false);
    if (panelIndex == 1) {
        panelIndex = 0;
        ShowTab(Tab::Train, false);
    } else if (engine::Button* home = TabButton(Tab::Home)) {
        MoveBar(home->GetNode()->WorldPosition(), false);
    }

    WireExitBox();
    ShowMenuState();
    ChangeTrainLang(StoredLanguageIndex());

    std::weak_ptr<HomePanel*> weak = self_;
    enterCB = [weak] {
        if (auto self = weak.lock(); self && *self) (*self)->Enter();
    };
    if (isInit) {
        InitialFill();
        return;
    }
    StartUp();
}

void HomePanel::OnDestroy() {
    if (self_) *self_ = nullptr;
}

void HomePanel::FindElements() {
    engine::Node* root = GetNode();
    for (std::size_t i = 0; i < panels_.size(); ++i) {
        panels_[i] = root->Find(PANEL_PATHS[i]);
        buttons_[i] = root->Find(BUTTON_PATHS[i]);
    }
    barImage = root->Find(PATH_BAR);
    exitImg = root->Find(PATH_EXIT_BOX);
    maskPanel = root->Find(PATH_MASK);
}

void HomePanel::WireTabs() {
    auto wire = [this](Tab tab, std::function<void()> handler) {
        if (engine::Button* button = TabButton(tab)) button->onClick.AddListener(std::move(handler));
    };
    wire(Tab::Home, [this] {
        PlayClick();
        ShowTab(Tab::Home, true);
    });
    wire(Tab::Train, [this] {
        PlayClick();
        engine::Node* panel = TabPanel(Tab::Train);
        TrainPanel* train = panel ? panel->GetComponent<TrainPanel>() : nullptr;
        if (!train || train->TryOpen()) ShowTab(Tab::Train, true);
    });
    wire(Tab::Rank, [this] {
        PlayClick();
        ShowTab(Tab::Rank, true);
        if (RankPanel* rank = Rank()) rank->Open();
    });
    wire(Tab::Analyze, [this] {
        PlayClick();
        ShowTab(Tab::Analyze, true);
        if (AnalyzePanel* analyze = Analyze()) analyze->Open();
    });
    wire(Tab::Menu, [this] {
        PlayClick();
        ShowTab(Tab::Menu, true);
        engine::Node* menu = TabPanel(Tab::Menu);
        engine::Node* scroll = menu ? menu->FindOrNull(PATH_MENU_SCROLL) : nullptr;
        if (auto* rect = scroll ? scroll->GetComponent<engine::ScrollRect>() : nullptr)
            rect->SetVerticalNormalizedPosition(1);
    });
}

void HomePanel::WireExitBox() {
    ActionManager* actions = ActionManager::Instance();
    auto boxShown = [this] {
        engine::Node* box = exitImg.Get();
        return box && box->ActiveSelf();
    };
    backExitAction = actions->Create([this] {
        PlayClick();
        if (engine::Node* mask = maskPanel.Get()) mask->SetActive(false);
        if (engine::Node* box = exitImg.Get()) box->SetActive(false);
    });
    Action open = [this] { OpenExitBox(); };
    if (engine::Node* exitButton = GetNode()->Find(PATH_EXIT_BUTTON))
        if (auto* button = exitButton->GetComponent<engine::Button>()) button->onClick.AddListener(open);
    actions->SetBegin(open);

    engine::Node* box = exitImg.Get();
    for (const char* path : {"Button_Back", "Button_Cancel"}) {
        engine::Node* node = box ? box->Find(path) : nullptr;
        if (auto* button = node ? node->GetComponent<engine::Button>() : nullptr)
            button->onClick.AddListener([this, boxShown] {
                // Only while the box is up: its action is then the top of the back stack.
                if (boxShown()) backExitAction();
            });
    }
    engine::Node* ok = box ? box->Find("Button_Ok") : nullptr;
    if (auto* button = ok ? ok->GetComponent<engine::Button>() : nullptr)
        button->onClick.AddListener([] {
            PlayClick();
            Quit();
        });
}

void HomePanel::OpenExitBox() {
    engine::Node* box = exitImg.Get();
    if (!box || box->ActiveSelf()) return;
    PlayClick();
    if (engine::Node* mask = maskPanel.Get()) mask->SetActive(true);
    box->SetActive(true);
    ActionManager::Instance()->Push(backExitAction);
}

// [SECTION] navigation

void HomePanel::SetPanel(engine::Node* panel, engine::Button* button, bool animation) {
    if (!panel || !button) return;
    if (engine::Node* current = currentPanel.Get()) current->SetActive(false);
    panel->SetActive(true);
    if (engine::Button* current = CurrentButton()) {
        current->SetInteractable(true);
        MarkTab(current->GetNode(), false);
    }
    button->SetInteractable(false);
    MarkTab(button->GetNode(), true);
    currentPanel = panel;
    currentBtn = button->GetNode();
    MoveBar(button->GetNode()->WorldPosition(), animation);
}

void HomePanel::MarkTab(engine::Node* button, bool selected) {
    if (!button) return;
    const engine::Color color = selected ? TAB_SELECTED : TAB_NORMAL;
    if (engine::Node* icon = button->FindOrNull("Icon"))
        if (auto* image = icon->GetComponent<engine::Image>()) image->color = color;
    if (engine::Text* label = TextAt(button, "Text")) label->color = color;
}

void HomePanel::MoveBar(engine::Vec3 position, bool animation) {
    engine::Node* bar = barImage.Get();
    if (!bar || !bar->Parent()) return;
    // Kept in the marker's parent space, so a window resize mid-way does not send it astray.
    const engine::Vec2 local = bar->Parent()->WorldToLocal({position.x, position.y});
    const engine::Vec3 now = bar->LocalPosition();
    barTargetPos = {local.x, now.y, position.z};
    if (!animation) bar->SetLocalPosition(barTargetPos);
}

void HomePanel::ShowTab(Tab tab, bool animation) { SetPanel(TabPanel(tab), TabButton(tab), animation); }

engine::Node* HomePanel::TabPanel(Tab tab) const { return panels_[std::size_t(tab)].Get(); }

engine::Button* HomePanel::TabButton(Tab tab) const {
    engine::Node* node = buttons_[std::size_t(tab)].Get();
    return node ? node->GetComponent<engine::Button>() : nullptr;
}

engine::Button* HomePanel::CurrentButton() const {
    engine::Node* node = currentBtn.Get();
    return node ? node->GetComponent<engine::Button>() : nullptr;
}

void HomePanel::Update() {
    engine::Node* bar = barImage.Get();
    if (!bar) return;
    const engine::Vec3 now = bar->LocalPosition();
    const engine::Vec3 delta{barTargetPos.x - now.x, barTargetPos.y - now.y, barTargetPos.z - now.z};
    if (delta.x * delta.x + delta.y * delta.y + delta.z * delta.z < BAR_ARRIVED_SQUARED) return;
    const float t = std::clamp(engine::Time::deltaTime() * BAR_SPEED, 0.f, 1.f);
    bar->SetLocalPosition({now.x + delta.x * t, now.y + delta.y * t, now.z + delta.z * t});
}

AnalyzePanel* HomePanel::Analyze() const {
    engine::Node* panel = TabPanel(Tab::Analyze);
    return panel ? panel->GetComponent<AnalyzePanel>() : nullptr;
}

RankPanel* HomePanel::Rank() const {
    engine::Node* panel = TabPanel(Tab::Rank);
    return panel ? panel->GetComponent<RankPanel>() : nullptr;
}

void HomePanel::ChangeTrainLang(int languageIndex) {
    const bool chinese = languageIndex == 0;
    langRemoveIndexs = LanguageRemoveIndexs(languageIndex);
    if (RankPanel* rank = Rank()) rank->ChangeLanguage(languageIndex);
    const std::size_t v = chinese ? 0 : 1;
    if (engine::Node* train = TabPanel(Tab::Train)) {
        for (int group = 1; group <= TrainPanel::GROUP_COUNT; ++group) {
            engine::Text* title = TextAt(train, (PATH_GROUP_TITLES + std::to_string(group) + "/Text").c_str());
            if (!title) continue;
            title->font = fonts[v];
            if (fontSizes[v] > 0) title->fontSize = fontSizes[v];
        }
    }
}

void HomePanel::ShowMenuState() {
    engine::Node* menu = TabPanel(Tab::Menu);
    if (!menu) return;
    if (engine::Text* version = TextAt(menu, PATH_MENU_VERSION)) version->text += Define::VERSION_CLIENT();
    engine::Node* dropdown = menu->FindOrNull(PATH_MENU_LANGUAGE);
    if (auto* languages = dropdown ? dropdown->GetComponent<engine::Dropdown>() : nullptr) {
        languages->ClearOptions();
        languages->AddOptions({Lang::getString("lang_1"), Lang::getString("lang_2")});
        languages->SetValueWithoutNotify(StoredLanguageIndex());
        languages->RefreshShownValue();
    }
}

// [SECTION] start-up

void HomePanel::StartUp() {
    LoadingPanel::Show();
    if (!Utils::IsNetwork()) {
        LoadingPanel::Close();
        MessagePanel::ShowMessage(Lang::getString("no_network"), Quit);
        return;
    }
    StartRoutine(StartUpRoutine());
}

engine::Routine HomePanel::StartUpRoutine() {
    // The IPv6-only test resolves a host name; it runs beside the frames so the screen keeps drawing.
    auto ipv6Only = std::make_shared<engine::AsyncState<bool>>();
    std::thread([ipv6Only] { ipv6Only->Complete(Utils::IsIPv6Only()); }).detach();
    const bool isIPv6 = co_await engine::AsyncOp<bool>{ipv6Only};
    Define::InitURL(Define::Taiwan, isIPv6);
    std::weak_ptr<HomePanel*> weak = self_;
    CatalogueSync::Create()->Run([weak] {
        if (auto self = weak.lock(); self && *self) (*self)->LoginCheck();
    });
}

void HomePanel::LoginCheck() {
    UserInfo* user = UserInfo::Instance();
    if (user && !user->AccessToken().empty()) {
        Enter();
        return;
    }
    ShowLaunch();
    LoadingPanel::Close();
}

void HomePanel::ShowLaunch() {
    // Nobody is signed in: no pushes.
    if (Services* services = Services::Instance()) services->Release();
    if (engine::Engine* engine = engine::Engine::CurrentOrNull())
        if (!engine->Scenes().IsLoaded(Define::SCENE_LAUNCH)) engine->Scenes().LoadAdditive(Define::SCENE_LAUNCH);
    SetRootVisible(false);
}

void HomePanel::SetRootVisible(bool visible) { GetNode()->SetActive(visible); }

// [SECTION] enter

void HomePanel::Enter() {
    SetRootVisible(true);
    engine::JsonValue body = engine::JsonValue::object();
    body["os"] = 1;
    body["os_version"] = engine::Device::Current().OperatingSystem();
    body["version"] = Define::VERSION_CLIENT();
    body["device_id"] = Utils::GetDeviceID();
    std::weak_ptr<HomePanel*> weak = self_;
    Restful::Instance()->RequestAsync(Define::API_Enter, std::move(body), [weak](engine::JsonValue result) {
        LoadingPanel::Close();
        if (auto self = weak.lock(); self && *self) (*self)->OnEnterAnswer(result);
    });
}

void HomePanel::OnEnterAnswer(const engine::JsonValue& result) {
    UserInfo* user = UserInfo::Instance();
    if (Refused(result) && !Restful::IsSignInRefused(result)) {
        // Not reached, or failed for another reason: the login stays and the user may try again.
        const std::string text =
            Restful::IsNoAnswer(result) && !Utils::IsNetwork() ? Lang::getString("no_network") : Msg(result);
        std::weak_ptr<HomePanel*> weak = self_;
        MessagePanel::ShowOkCancel(
            text,
            [weak] {
                if (auto self = weak.lock(); self && *self) {
                    LoadingPanel::Show();
                    (*self)->Enter();
                }
            },
            Quit, Localized("UIMain.BtnRetry", "重試"), Localized("UIMain.BtnQuit", "離開"));
        return;
    }
    if (Refused(result)) {
        user->Clear();
        std::weak_ptr<HomePanel*> weak = self_;
        MessagePanel::ShowMessage(Msg(result), [weak] {
            if (auto self = weak.lock(); self && *self) (*self)->ShowLaunch();
        });
        return;
    }
    if (result.contains("need_upgrade")) {
        MessagePanel::ShowMessage(Msg(result), Quit);
        return;
    }
    if (auto it = result.find("analyze"); it != result.end() && it->is_number()) user->analyze = it->get<int>();
    engine::JsonValue needInfo = engine::JsonValue();
    if (auto it = result.find("need_info"); it != result.end() && it->is_object()) needInfo = *it;
    MessagePanel::ShowMessage(user->Account() + " " + Lang::getString(isNewUser ? "enter_hi_new" : "enter_hi"),
                              [needInfo] { ProfileCheck(needInfo); });
    if (isNewUser) GreetNewUser();
    isNewUser = false;
    AskNotificationPermission();
    InitialFill();
    isInit = true;
    if (Services* services = Services::Instance()) services->Init(); // pushes for this sign-in
}

void HomePanel::ProfileCheck(const engine::JsonValue& needInfo) {
    if (!needInfo.is_object()) return;
    MessagePanel::ShowOkCancel(
        ProfileCheckText(needInfo),
        [needInfo] {
            InfoPanel::infoJSON = needInfo;
            ScreenOpener::LoadOnTop(Define::SCENE_INFO);
        },
        [needInfo] {
            engine::JsonValue body = engine::JsonValue::object();
            body["birth"] = needInfo.value("birth", std::string());
            body["education"] = needInfo.value("education", 0);
            Restful::Instance()->RequestAsync(Define::API_ResetInfo, std::move(body), nullptr);
        },
        Localized("UIMain.BtnModify", "修改"), Localized("UIMain.BtnSkip", "略過"));
}

void HomePanel::GreetNewUser() {
    if (engine::Node* hello = TabPanel(Tab::Home) ? TabPanel(Tab::Home)->FindOrNull(PATH_HELLO) : nullptr)
        if (auto* label = hello->GetComponent<LanguageText>()) {
            label->Key = KEY_HELLO_NEW;
            label->Reload();
        }
}

void HomePanel::AskNotificationPermission() {
    if (RequestPermission::Check(NOTIFICATION_PERMISSION)) {
        Utils::SendRepeatingNotification();
        return;
    }
    RequestPermission::Request(NOTIFICATION_PERMISSION, [](const std::string&) { Utils::SendRepeatingNotification(); });
}

// [SECTION] initial fill

void HomePanel::InitialFill() {
    engine::Node* home = TabPanel(Tab::Home);
    UserInfo* user = UserInfo::Instance();
    if (engine::Text* account = TextAt(home, PATH_ACCOUNT)) account->text = "ID: " + (user ? user->Account() : "");
    if (engine::Text* slogan = TextAt(home, PATH_SLOGAN))
        if (SystemManager* system = SystemManager::Instance()) slogan->text = system->GetSlogan();
    if (engine::Node* train = TabPanel(Tab::Train))
        if (auto* panel = train->GetComponent<TrainPanel>()) panel->RefreshGameMenu();
    if (!isFirstNewsLoad) LoadFirstNews();
}

void HomePanel::LoadFirstNews() {
    LoadingPanel::Show();
    engine::JsonValue body = engine::JsonValue::object();
    body["type"] = 1;
    Restful::Instance()->RequestAsync(Define::API_News, std::move(body), [](engine::JsonValue result) {
        LoadingPanel::Close();
        isFirstNewsLoad = true;
        if (Refused(result)) {
            MessagePanel::ShowMessage(Msg(result));
            return;
        }
        auto news = result.find("news");
        if (news == result.end() || !news->is_array()) return;
        for (const engine::JsonValue& item : *news) {
            if (!item.is_object()) continue;
            auto content = item.find("content");
            if (content != item.end() && content->is_string())
                MessagePanel::ShowMessage(UnescapeNews(content->get<std::string>()));
        }
    });
}

void HomePanel::PlayClick() {
    if (AudioManager* audio = AudioManager::Instance()) audio->PlaySound(Define::Click, -1);
}
