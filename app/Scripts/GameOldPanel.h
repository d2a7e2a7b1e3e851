#pragma once
// The screen "GameOld", loaded on top of the home screen from the daily challenge's
// "Button_PlayOld": the games the catalogue marks as older (status 9), in the training tab's
// group lists and catalogue order; choosing one opens its introduction.
//
// Elements below this node: "Button_Back" and the group lists
// "Panel_Train/Scroll View/Viewport/Content/ScrollView_<group + 1>/Viewport/Content" (the
// training tab's template "Prefabs/Main/TrainGroups"). Main thread only.
#include "core/Component.h"

#include <vector>

class GameOldPanel : public engine::Component {
    ENGINE_COMPONENT(GameOldPanel)
public:
    /// The group list's button container of group `group` (1-based), or nullptr.
    engine::Node* GroupContainer(int group) const;
    /// The game indexes listed, in order.
    const std::vector<int>& ListedGames() const { return listed_; }

    void OnStart() override;

private:
    void Close();
    void Choose(int index);

    std::vector<int> listed_;
};
