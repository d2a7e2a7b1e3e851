#pragma once
// The training tab of the home screen: the catalogue's games as buttons in up to six horizontal
// group lists inside one vertical list, the scroll position kept across a game run, and the
// daily-challenge obligation that can keep the tab closed.
//
//   train->RefreshGameMenu();                 // the home screen's initial fill, at every opening
//   if (train->TryOpen()) SetPanel(train...); // the training tab button, after its click sound
//
// Elements below this node: "Scroll View" (vertical ScrollRect), its group lists
// "Scroll View/Viewport/Content/ScrollView_<g>" (g = 1..6, horizontal ScrollRects, inactive in
// the assets until a game fills them), each with a title "Text" and the button container
// "Viewport/Content". Buttons come from "Prefabs/Game/Button_<index + 1>" (a Button with a child
// "Text"). The group titles' fonts per language are the home screen's (HomePanel::ChangeTrainLang).
// Main thread only.
#include "core/Component.h"
#include "core/Node.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

class DailyChallenge;

class TrainPanel : public engine::Component {
    ENGINE_COMPONENT(TrainPanel)
public:
    /// Number of group lists.
    static constexpr int GROUP_COUNT = 6;
    /// Stored settings of the scroll memory.
    static constexpr const char* PP_ScrollPos = "train_scroll_pos";
    static constexpr const char* PP_ScrollSub = "train_scroll_sub";
    static constexpr const char* PP_ScrollSubPos = "train_scroll_sub_pos";
    /// Server value that obliges the user to finish the day's challenge before free training.
    static constexpr const char* LIMIT_KEY = "challeng_limit_enable";

    /// Rebuilds every group list from the catalogue, shows the home panel's older-games button
    /// when an older game exists (never hides it), and restores the stored scroll positions.
    void RefreshGameMenu();

    /// The training tab button: when the challenge obligation holds (the server switch is 1 and
    /// the stored completion day is not today) shows the "train_limit" box, whose OK starts the
    /// daily challenge, and returns false. Otherwise forgets the stored scroll positions and
    /// returns true: the caller shows this panel.
    bool TryOpen();
    /// Whether the obligation holds today.
    static bool IsChallengeLimited();

    /// After a language change: sets every listed game's caption to the string table's "game_name_<index +
    /// 1>".
    void RenameCaptions();

    /// The caption as a button shows it: a line break before its first "(".
    static std::string ButtonCaption(const std::string& caption);
    /// The template of game `index`'s button.
    static std::string ButtonTemplate(int index);
    /// A button for game `index` from its template in `container` (a group list's
    /// "Viewport/Content"), captioned, with `onClick`; the group list is shown. nullptr when there
    /// is no container or no template.
    static engine::Node* AddGameButton(engine::Node* container, int index, const std::string& caption,
                                       std::function<void()> onClick);
    /// Orders the buttons of `container` by their names read as sort numbers (stable; a name
    /// that is not a number counts as 0) and renumbers their sibling positions.
    static void SortButtons(engine::Node* container);

    /// The vertical list, a group list (1..6) and a group's button container; nullptr if absent.
    engine::Node* ScrollView() const;
    engine::Node* GroupList(int group) const;
    engine::Node* GroupContainer(int group) const;

    /// Game indexes listed, in catalogue order (the daily challenge draws from them).
    std::vector<int> activeGameIndexList;
    /// The caption text of each listed game's button, by game index.
    std::map<int, engine::NodeRef> trainCaptionTexts;
    /// Whether the last rebuild met an older game (GameData::STATUS_OLD).
    bool hasOldGame = false;

    void OnEnable() override;

private:
    /// Stores the scroll memory and starts game `index`'s introduction.
    void ChooseGame(int index, int group);
    /// Applies the stored scroll positions (once this panel is active).
    void RestoreScroll();
    DailyChallenge* Challenge() const;

    bool restorePending_ = false;
};
