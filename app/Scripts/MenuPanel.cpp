#include "Scripts/MenuPanel.h"

#include "Language/LanguageInfo.h"
#include "Language/LanguageService.h"
#include "Language/LanguageText.h"
#include "Scripts/AnalyzePanel.h"
#include "Scripts/CatalogueSync.h"
#include "Scripts/Client/UserInfo.h"
#include "Scripts/DailyChallenge.h"
#include "Scripts/Define.h"
#include "Scripts/HomePanel.h"
#include "Scripts/LoadingPanel.h"
#include "Scripts/MessagePanel.h"
#include "Scripts/Network/OfflineMode.h"
#include "Scripts/Network/Restful.h"
#include "Scripts/Network/Services.h"
#include "Scripts/Network/UploadOutbox.h"
#include "Scripts/ScreenOpener.h"
#include "Scripts/TrainPanel.h"
#include "Scripts/Utils/ActionManager.h"
#include "Scripts/Utils/AudioManager.h"
#include "Scripts/Utils/Lang.h"
#include "Scripts/Utils/SystemManager.h"
#include "Scripts/Utils/Utils.h"
#include "anim/Animation.h"
#include "core/Engine.h"
#include "platform/Device.h"
#include "platform/Settings.h"
#include "scene/SceneManager.h"
#include "ui/Button.h"
#include "ui/Dropdown.h"
#include "ui/LayoutElement.h"
#include "ui/Text.h"
#include "ui/Toggle.h"

ENGINE_REGISTER_COMPONENT(MenuPanel)

namespace {

constexpr const char* PATH_MENU = "Panel/Panel_Menu/Panel_Menu";
constexpr const char* PATH_NEWS = "Panel/Panel_News/Panel_News";
constexpr const char* PATH_CONTENT = "Scroll View/Viewport/Content/";
constexpr const char* PATH_NEWS_LIST = "Scroll View/Viewport/Content";
constexpr const char* PATH_HOME_CHALLENGE = "Panel/Panel_Home";
/// The slogans of the home and analysis tabs.
constexpr const char* PATHS_SLOGAN[] = {"Panel/Panel_Home/Text_Slogan", "Panel/Panel_Analyze/Text_Slogan"};
constexpr const char* PATH_MASK = "Panel/Panel_Mask";
constexpr const char* PATH_EXIT_BOX = "Panel/Image_Exit";
constexpr const char* PATH_EXIT_BUTTON = "Panel/Button_Exit";

/// Room below a news row's content, canvas units.
constexpr float NEWS_ROW_BOTTOM = 44;

constexpr const char* CLIP_IN = "page_in";
constexpr const char* CLIP_OUT = "page_out";
constexpr const char* CLIP_FADE_IN = "page_fadein";
constexpr const char* CLIP_FADE_OUT = "page_fadeout";

template <class T> T* ComponentAt(engine::Node* parent, const std::string& path) {
    engine::Node* node = parent ? parent->FindOrNull(path) : nullptr;
    return node ? node->GetComponent<T>() : nullptr;
}

void OnClick(engine::Node* node, std::function<void()> handler) {
    if (auto* button = node ? node->GetComponent<engine::Button>() : nullptr)
        button->onClick.AddListener(std::move(handler));
}

/// Plays `clip` on `page` (its wait ends with the page) and runs `done` after it.
void Play(engine::Node* page, const char* clip, std::function<void()> done = {}) {
    if (!page) return;
    if (ActionManager* actions = ActionManager::Instance())
        actions->PlayAnimation(page, page->GetComponent<engine::Animation>(), clip, std::move(done));
}

void SetActiveLater(engine::NodeRef node, bool active) {
    if (engine::Node* n = node.Get()) n->SetActive(active);
}

/// Makes a news row as tall as its wrapped content: layout groups measure texts unwrapped.
void FitRow(engine::Node& row) {
    auto* content = ComponentAt<engine::Text>(&row, "Text_Content");
    auto* element = row.GetComponent<engine::LayoutElement>();
    if (!content || !element) return;
    engine::Node* node = content->GetNode();
    const float height = content->PreferredHeight();
    node->Rect().sizeDelta.y = height;
    element->preferredSize.y = -node->Rect().anchoredPosition.y + height + NEWS_ROW_BOTTOM;
}

void SetText(engine::Node* parent, const char* path, const std::string& value) {
    if (auto* text = ComponentAt<engine::Text>(parent, path)) text->text = value;
}

} // namespace

const std::vector<std::string>& MenuPanel::Langs() {
    static const std::vector<std::string> langs = {"Chinese", "English"};
    return langs;
}

std::optional<std::string> MenuPanel::LinkFor(const std::string& language, int k) {
    SystemManager* system = SystemManager::Instance();
    if (!system) return std::nullopt;
    const std::string key = std::string("link_") + (language == "Chinese" ? "tw_" : "en_") + std::to_string(k);
    std::optional<std::string> url = system->GetValue(key);
    if (!url || !engine::Device::IsWebUrl(*url)) return std::nullopt;
    return url;
}

// [SECTION] set-up

void MenuPanel::Setup(HomePanel& home) {
    home_ = &home;
    self_ = std::make_shared<MenuPanel*>(this);
    engine::Node* root = home.GetNode();
    menu_ = root->FindOrNull(PATH_MENU);
    news_ = root->FindOrNull(PATH_NEWS);
    if (!Menu()) return;

    // The version line is composed here: its localized text would otherwise reset the line to
    // the bare prefix when the menu is first shown or the language changes.
    if (engine::Node* version = MenuItem("Panel_Version/Text")) {
        version_ = version;
        if (auto* text = version->GetComponent<engine::Text>()) versionPrefix_ = text->text;
        if (auto* label = version->GetComponent<LanguageText>()) {
            versionFile_ = label->File;
            versionKey_ = label->Key;
            version->RemoveComponent(label);
        }
        ShowVersion();
    }

    WireLinks();
    OnClick(MenuItem("Button_5"), [] {
        AudioManager::PlayClick();
        engine::Device::Current().SetClipboardText(Define::CONTACT_EMAIL);
        MessagePanel::ShowMessage(Localized("UIAccount.TextCopied", "複製成功"));
    });
    WireSwitch("Panel_Music/Toggle", Define::PP_Music, [](bool on) {
        if (AudioManager* audio = AudioManager::Instance()) audio->SetMusicEnable(on);
    });
    WireSwitch("Panel_Sound/Toggle", Define::PP_Sound, [](bool on) {
        if (AudioManager* audio = AudioManager::Instance()) audio->SetSoundEnable(on);
    });
    WireLanguage();
    WireAccount();

    OnClick(MenuItem("Button_News"), [this] { OpenNews(); });
    if (ActionManager* actions = ActionManager::Instance()) backMenuAction = actions->Create([this] { CloseNews(); });
    if (engine::Node* news = News()) {
        OnClick(news->FindOrNull("Button_Back"), [this] {
            // Only while the page is up: its action is then the top of the back stack.
            if (engine::Node* page = News(); page && page->ActiveSelf() && backMenuAction) backMenuAction();
        });
    }
}

void MenuPanel::OnDestroy() {
    if (self_) *self_ = nullptr;
}

engine::Node* MenuPanel::Menu() const { return menu_.Get(); }
engine::Node* MenuPanel::News() const { return news_.Get(); }

engine::Node* MenuPanel::MenuItem(const std::string& path) const {
    engine::Node* menu = Menu();
    return menu ? menu->FindOrNull(PATH_CONTENT + path) : nullptr;
}

void MenuPanel::ShowVersion() {
    engine::Node* node = version_.Get();
    auto* text = node ? node->GetComponent<engine::Text>() : nullptr;
    if (!text) return;
    const std::string prefix = versionKey_.empty()
                                   ? versionPrefix_
                                   : LanguageService::Instance().GetFromFile(versionFile_, versionKey_, versionPrefix_);
    text->text = prefix + Define::VERSION_CLIENT();
}

void MenuPanel::WireLinks() {
    for (int k = 1; k <= LINK_COUNT; ++k) {
        OnClick(MenuItem("Button_" + std::to_string(k)), [k] {
            AudioManager::PlayClick();
            const std::string language = engine::Settings::Current().GetString(Define::PP_Language, "Chinese");
            if (std::optional<std::string> url = LinkFor(language, k)) engine::Device::Current().OpenUrl(*url);
        });
    }
}

void MenuPanel::WireSwitch(const char* path, const char* key, void (*apply)(bool on)) {
    engine::Node* node = MenuItem(path);
    auto* toggle = node ? node->GetComponent<engine::Toggle>() : nullptr;
    if (!toggle) return;
    engine::NodeRef offMarker = node->FindOrNull("Background");
    auto show = [offMarker](bool on) {
        if (engine::Node* marker = offMarker.Get()) marker->SetActive(!on);
    };
    toggle->onValueChanged.AddListener([show, key, apply](bool on) {
        AudioManager::PlayClick();
        show(on);
        engine::Settings::Current().SetInt(key, on ? 1 : 0);
        apply(on);
    });
    const bool on = engine::Settings::Current().GetInt(key, 1) > 0;
    toggle->SetIsOnWithoutNotify(on);
    show(on);
}

void MenuPanel::WireLanguage() {
    engine::Node* node = MenuItem("Panel_Language/Dropdown");
    auto* dropdown = node ? node->GetComponent<engine::Dropdown>() : nullptr;
    if (!dropdown) return;
    dropdown->ClearOptions();
    dropdown->AddOptions({Lang::getString("lang_1"), Lang::getString("lang_2")});
    dropdown->SetValueWithoutNotify(HomePanel::StoredLanguageIndex());
    dropdown->RefreshShownValue();
    dropdown->onValueChanged.AddListener([this](int index) {
        AudioManager::PlayClick();
        ChangeLanguage(index);
    });
}

// [SECTION] language

void MenuPanel::ChangeLanguage(int index) {
    if (index < 0 || index >= int(Langs().size())) return;
    const std::string& language = Langs()[std::size_t(index)];
    engine::Settings::Current().SetString(Define::PP_Language, language);
    if (Lang* lang = Lang::Instance()) lang->LoadAsset(language);
    LanguageService::Instance().SetLanguage(LanguageInfo(language));
    LanguageText::ReloadAll();
    ShowVersion();

    if (home_) home_->ChangeTrainLang(index);
    // The catalogue's captions stay in the language it came in until the next synchronisation:
    // every screen that names a game (introduction, run, results, older games) reads the string
    // table's names from now on.
    if (SystemManager* system = SystemManager::Instance()) {
        for (int i = 0; i < GAME_COUNT; ++i) {
            GameData data = system->GetGameData(i);
            if (data.caption.empty()) continue;
            data.caption = Lang::getString("game_name_" + std::to_string(i + 1));
            system->SetGameData(std::move(data));
        }
    }
    engine::Node* root = home_ ? home_->GetNode() : nullptr;
    if (engine::Node* train = home_ ? home_->TabPanel(HomePanel::Tab::Train) : nullptr)
        if (auto* panel = train->GetComponent<TrainPanel>()) panel->RenameCaptions();
    if (auto* challenge = ComponentAt<DailyChallenge>(root, PATH_HOME_CHALLENGE)) {
        challenge->RedrawPending();
        challenge->ShowProgress();
    }
    if (Restful* rest = Restful::Instance()) rest->SetAcceptLanguage(HomePanel::AcceptLanguageFor(language));
    ReloadServerTexts();
}

void MenuPanel::ReloadServerTexts() {
    // The news list is asked for again when the page next opens; rows of an answer still on its
    // way would be in the old language.
    isNewsLoad = false;
    ++newsRequest_;
    if (engine::Node* list = News() ? News()->FindOrNull(PATH_NEWS_LIST) : nullptr)
        for (const auto& row : list->Children()) row->Destroy();

    std::weak_ptr<MenuPanel*> weak = self_;
    CatalogueSync::ReloadSlogans([weak] {
        auto self = weak.lock();
        HomePanel* home = self && *self ? (*self)->home_ : nullptr;
        SystemManager* system = SystemManager::Instance();
        if (!home || !system) return;
        // A tab that has not shown its slogan yet picks one when it does.
        for (const char* path : PATHS_SLOGAN)
            if (auto* slogan = ComponentAt<engine::Text>(home->GetNode(), path); slogan && !slogan->text.empty())
                slogan->text = system->GetSlogan();
    });
}

// [SECTION] news

void MenuPanel::OpenNews() {
    AudioManager::PlayClick();
    if (OfflineMode::SayNeedsServer()) return;
    engine::Node* news = News();
    engine::Node* menu = Menu();
    if (!news || news->ActiveSelf()) return;
    news->SetActive(true);
    ShowExitButton(false); // it sits where the page's back button is
    Play(news, CLIP_IN);
    engine::NodeRef menuRef = menu;
    Play(menu, CLIP_FADE_OUT, [menuRef] { SetActiveLater(menuRef, false); });
    if (ActionManager* actions = ActionManager::Instance()) actions->Push(backMenuAction);
    if (isNewsLoad) return;
    isNewsLoad = true;
    LoadingPanel::Show();
    std::weak_ptr<MenuPanel*> weak = self_;
    Restful::Instance()->RequestAsync(Define::API_News, engine::JsonValue::object(),
                                      [weak, request = newsRequest_](engine::JsonValue result) {
                                          LoadingPanel::Close();
                                          if (Restful::IsRefused(result)) {
                                              MessagePanel::ShowMessage(OfflineMode::MessageFor(result));
                                              return;
                                          }
                                          auto self = weak.lock();
                                          if (!self || !*self || (*self)->newsRequest_ != request) return;
                                          if (auto list = result.find("news"); list != result.end())
                                              (*self)->ShowNews(*list);
                                      });
}

void MenuPanel::CloseNews() {
    AudioManager::PlayClick();
    engine::NodeRef news = News();
    Play(news.Get(), CLIP_OUT, [news] { SetActiveLater(news, false); });
    if (engine::Node* menu = Menu()) {
        menu->SetActive(true);
        Play(menu, CLIP_FADE_IN);
    }
    ShowExitButton(true);
}

void MenuPanel::ShowExitButton(bool shown) {
    if (engine::Node* button = home_ ? home_->GetNode()->FindOrNull(PATH_EXIT_BUTTON) : nullptr)
        button->SetActive(shown);
}

void MenuPanel::ShowNews(const engine::JsonValue& news) {
    engine::Node* list = News() ? News()->FindOrNull(PATH_NEWS_LIST) : nullptr;
    engine::Engine* engine = engine::Engine::CurrentOrNull();
    if (!list || !engine || !news.is_array()) return;
    for (const engine::JsonValue& item : news) {
        if (!item.is_object()) continue;
        engine::Node* row = engine->Scenes().Instantiate(NEWS_ROW_TEMPLATE, list);
        if (!row) return;
        row->Rect().localScale = {1, 1, 1};
        SetText(row, "Text_Date", engine::JsonString(item, "create_time", ""));
        SetText(row, "Text_Content", HomePanel::UnescapeNews(engine::JsonString(item, "content", "")));
        FitRow(*row);
    }
}

// [SECTION] account

void MenuPanel::WireAccount() {
    OnClick(MenuItem("Panel_Password/Button"), [] {
        AudioManager::PlayClick();
        if (OfflineMode::SayNeedsServer()) return;
        ScreenOpener::LoadOnTop(Define::SCENE_RESET_PASSWORD);
    });
    OnClick(MenuItem("Panel_Account/Button"), [this] {
        AudioManager::PlayClick();
        if (OfflineMode::SayNeedsServer()) return;
        std::weak_ptr<MenuPanel*> weak = self_;
        MessagePanel::ShowOkCancel(Lang::getString("is_delete"), [weak] {
            auto self = weak.lock();
            if (!self || !*self) return;
            (*self)->LeaveToHomeTab();
            UserInfo* user = UserInfo::Instance();
            const std::string account = user ? user->Account() : "";
            Restful::Instance()->RequestAsync(Define::API_Delete, nullptr, [weak, account](engine::JsonValue result) {
                if (auto panel = weak.lock(); panel && *panel) (*panel)->OnDeleteAnswer(result, account);
            });
        });
    });
    OnClick(MenuItem("Button_Logout"), [this] {
        AudioManager::PlayClick();
        std::weak_ptr<MenuPanel*> weak = self_;
        MessagePanel::ShowOkCancel(Lang::getString("is_logout"), [weak] {
            auto self = weak.lock();
            if (!self || !*self) return;
            (*self)->LeaveToHomeTab();
            Restful::Instance()->RequestAsync(Define::API_Logout, nullptr, [weak](engine::JsonValue) {
                auto panel = weak.lock();
                if (!panel || !*panel) return;
                if (AnalyzePanel* analyze = (*panel)->home_ ? (*panel)->home_->Analyze() : nullptr)
                    analyze->isAnalyzeInit = false;
                HomePanel::Hand().isFirstNewsLoad = false;
                (*panel)->SignOutLocally();
            });
        });
    });
}

void MenuPanel::LeaveToHomeTab() {
    if (!home_) return;
    home_->ShowTab(HomePanel::Tab::Home, false);
    engine::Node* root = home_->GetNode();
    for (const char* path : {PATH_MASK, PATH_EXIT_BOX})
        if (engine::Node* node = root->FindOrNull(path)) node->SetActive(false);
}

void MenuPanel::OnDeleteAnswer(const engine::JsonValue& result, const std::string& account) {
    if (!Restful::IsRefused(result)) {
        // The account is gone on the server: its waiting uploads can never be delivered.
        if (!account.empty()) UploadOutbox::DropAccount(account);
        SignOutLocally();
        return;
    }
    // A failed deletion must not look like one that happened: its reason comes first, then the
    // sign-out as after any deletion.
    std::weak_ptr<MenuPanel*> weak = self_;
    MessagePanel::ShowMessage(Restful::RefusalMessage(result), [weak] {
        if (auto panel = weak.lock(); panel && *panel) (*panel)->SignOutLocally();
    });
}

void MenuPanel::SignOutLocally() {
    if (UserInfo* user = UserInfo::Instance()) user->Clear();
    Utils::StopNotification();
    if (Services* services = Services::Instance()) services->Release(); // no pushes without a user
    if (engine::Engine* engine = engine::Engine::CurrentOrNull())
        if (!engine->Scenes().IsLoaded(Define::SCENE_LAUNCH)) engine->Scenes().LoadAdditive(Define::SCENE_LAUNCH);
    if (home_) home_->GetNode()->SetActive(false);
}
