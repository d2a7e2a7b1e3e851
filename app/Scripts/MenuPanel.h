#pragma once
// The menu tab of the home screen and the news page it opens: music and sound switches, the
// language choice, four information links, the contact-address copy, the password change, the
// account deletion, the sign-out and the app's version line.
//
//   menu->Setup(home);   // the home screen's opening, once its tabs are found
//
// Sits on "Panel/Panel_Menu" of the home screen (the holder of the tab's panel, always active).
// Element paths below the menu panel "Panel/Panel_Menu/Panel_Menu", in its
// "Scroll View/Viewport/Content": "Button_News", "Panel_Version/Text", "Button_1" ... "Button_4"
// (links), "Button_5" (contact copy), "Panel_Music/Toggle" and "Panel_Sound/Toggle" (each with
// the off marker "Background"), "Panel_Language/Dropdown", "Panel_Account/Button" (deletion),
// "Panel_Password/Button", "Button_Logout". The news page is "Panel/Panel_News/Panel_News" with
// the list "Scroll View/Viewport/Content" and "Button_Back"; rows come from
// "Prefabs/Panel_News_Row" ("Text_Date", "Text_Content").
//
// Links are the server values "link_tw_<k>" (Chinese) or "link_en_<k>" (English) as they stand
// when pressed; only an absolute http or https address opens, anything else does nothing.
// Signing out and deleting the account end on the launch screen whatever the server answered;
// a deletion the server refused shows its message first and keeps the account's pending uploads.
// Main thread only.
#include "core/Component.h"
#include "core/Json.h"
#include "core/Node.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class Text;
class Toggle;
} // namespace engine
class HomePanel;

class MenuPanel : public engine::Component {
    ENGINE_COMPONENT(MenuPanel)
public:
    static constexpr int LINK_COUNT = 4;
    /// Template of one news row.
    static constexpr const char* NEWS_ROW_TEMPLATE = "Prefabs/Panel_News_Row";

    /// The language names by the dropdown's index.
    static const std::vector<std::string>& Langs();
    /// The address of link `k` (1..4) for `language` from the server values; nullopt when the
    /// server sent none or it is not an absolute http/https address.
    static std::optional<std::string> LinkFor(const std::string& language, int k);

    /// Binds every control and shows the stored switches and language (the home screen's
    /// opening).
    void Setup(HomePanel& home);

    // [SECTION] actions (the controls' handlers, after their click sound)
    /// Switches the whole app to `Langs()[index]` without a restart: string table, localized
    /// texts, language-dependent settings, game names, a pending daily challenge, the REST
    /// language header, and the server's own texts (slogans, news list) in the new language.
    void ChangeLanguage(int index);
    void OpenNews();
    void CloseNews();
    /// Adds one row per element of a "news" answer's "news" array, in order.
    void ShowNews(const engine::JsonValue& news);

    /// The news list has been asked for while this screen lives.
    bool isNewsLoad = false;

    void OnDestroy() override;

private:
    engine::Node* Menu() const;
    engine::Node* News() const;
    engine::Node* MenuItem(const std::string& path) const;
    void WireSwitch(const char* path, const char* key, void (*apply)(bool on));
    void WireLinks();
    void WireLanguage();
    void WireAccount();
    /// The version line: its localized prefix and the app's version.
    void ShowVersion();
    /// The home screen's exit button, hidden while the news page is up.
    void ShowExitButton(bool shown);
    /// Back on the home tab, the exit box closed, before a sign-out request.
    void LeaveToHomeTab();
    /// The end of a sign-out or deletion: no user, no reminder, no pushes, the launch screen on top.
    void SignOutLocally();
    void OnDeleteAnswer(const engine::JsonValue& result, const std::string& account);
    /// The slogans shown are asked for again and the news list emptied, to be asked for again
    /// when the page next opens: the server words both in the language asked for.
    void ReloadServerTexts();

    HomePanel* home_ = nullptr;
    engine::NodeRef menu_, news_, version_;
    /// The version line's localized prefix (file and key of the element's localized text).
    std::string versionFile_, versionKey_, versionPrefix_;
    /// Goes up each time the news list is dropped: an answer asked for before that is not shown.
    int newsRequest_ = 0;
    std::function<void()> backMenuAction;
    /// Handlers hold it weakly: an answer that arrives after the screen went finds no panel.
    std::shared_ptr<MenuPanel*> self_;
};
