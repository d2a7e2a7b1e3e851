#pragma once
// The rank tab of the home screen: one row per game, the game's name and the user's rank for it,
// best rank first; fetched with "rank" when the tab is first opened and again after a language
// change.
//
//   rank->Open();                 // the rank tab's button, after the click sound and tab switch
//   rank->ChangeLanguage(index);  // the home screen's language change: fetch again next time
//
// Elements below this node: the rows "Scroll View/Viewport/Content/Panel_<n>" (n = 1..; the
// assets give 1 to 4 and Panel_4 is copied up to one row per game), each with "Text_Name" and
// "Text_Rank"; the scroll hint "Image". Rows without an entry are hidden, so the English list,
// which leaves the Chinese-only games out, has no empty rows at its end. Main thread only.
#include "core/Component.h"
#include "core/Json.h"
#include "core/Node.h"

#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class RankPanel : public engine::Component {
    ENGINE_COMPONENT(RankPanel)
public:
    RankPanel();

    /// One row of the list.
    struct RankInfo {
        /// The rank that stands for none (the server's 0).
        static constexpr int UNRANKED = INT_MAX;
        std::string Caption;
        int Rank = UNRANKED;
        /// Negative, 0 or positive as this entry's rank is smaller, equal or larger (no overflow,
        /// whatever the ranks).
        int CompareTo(const RankInfo& other) const;
    };

    /// The entries of a "ranks" array (element i: game index i), without the game indexes in
    /// `removed`, sorted by rank with the array order kept among equal ranks. `caption` names game
    /// index i. Elements that are not numbers count as unranked.
    static std::vector<RankInfo> Entries(const engine::JsonValue& ranks, const std::vector<int>& removed,
                                         const std::function<std::string(int)>& caption);
    /// "" for an unranked entry, else the rank in decimals.
    static std::string RankText(int rank);

    /// Scrolls the list to its top and, unless a list was shown, asks the server for it.
    void Open();
    /// The games left out in language `languageIndex` (0 Chinese) change: the next Open fetches
    /// again, with names in the new language.
    void ChangeLanguage(int languageIndex);
    /// Writes the entries into the rows; rows beyond the entries are hidden.
    void ShowEntries(const std::vector<RankInfo>& entries);
    /// Handles a "rank" answer.
    void OnRankAnswer(const engine::JsonValue& result);

    /// A list has been shown since the last language change.
    bool isRankLoad = false;
    /// "Text_Name" and "Text_Rank" of row n at n - 1.
    std::vector<engine::NodeRef> rankNameTexts;
    std::vector<engine::NodeRef> rankTexts;

    void OnCreate() override;
    void OnDestroy() override;

private:
    /// Copies the last asset row up to one row per game (once) and collects the rows' texts.
    void MakeRows();
    void OnScrolled(float y);
    engine::Node* Content() const;

    std::vector<int> langRemoveIndexs;
    std::vector<engine::NodeRef> rows_;
    engine::NodeRef hint_;
    bool loading_ = false;
    std::shared_ptr<RankPanel*> self_;
};
