#include "Scripts/GameOldPanel.h"

#include "Scripts/Client/UserInfo.h"
#include "Scripts/Define.h"
#include "Scripts/Game/GameData.h"
#include "Scripts/Game/GameTraits.h"
#include "Scripts/TrainPanel.h"
#include "Scripts/Utils/ActionManager.h"
#include "Scripts/Utils/AudioManager.h"
#include "Scripts/Utils/SystemManager.h"
#include "Scripts/Utils/Utils.h"
#include "core/Engine.h"
#include "scene/SceneManager.h"
#include "ui/Button.h"

namespace {

constexpr const char* PATH_BACK = "Button_Back";
constexpr const char* PATH_GROUP = "Panel_Train/Scroll View/Viewport/Content/ScrollView_";

} // namespace

engine::Node* GameOldPanel::GroupContainer(int group) const {
    return GetNode()->FindOrNull(PATH_GROUP + std::to_string(group) + "/Viewport/Content");
}

void GameOldPanel::OnStart() {
    Utils::SafeArea(GetNode());
    if (ActionManager* actions = ActionManager::Instance()) {
        const ActionManager::Action close = actions->Create([this] { Close(); });
        if (engine::Node* back = GetNode()->FindOrNull(PATH_BACK))
            if (auto* button = back->GetComponent<engine::Button>()) button->onClick.AddListener(close);
        actions->Push(close);
    }

    SystemManager* system = SystemManager::Instance();
    if (!system) return;
    for (int i = 0; i < GAME_COUNT; ++i) {
        const GameData data = system->GetGameData(i);
        if (data.caption.empty() || data.status != GameData::STATUS_OLD) continue;
        if (TrainPanel::AddGameButton(GroupContainer(data.groupIndex + 1), i, data.caption, [this, i] { Choose(i); }))
            listed_.push_back(i);
    }
}

void GameOldPanel::Close() {
    AudioManager::PlayClick();
    if (auto* engine = engine::Engine::CurrentOrNull()) engine->Scenes().Unload(Define::SCENE_GAME_OLD);
}

void GameOldPanel::Choose(int index) {
    AudioManager::PlayClick();
    if (UserInfo* user = UserInfo::Instance()) {
        // A room left over from an interrupted start must not put another game first.
        user->Room().Clear();
        user->Room().GameIndexs().push_back(index);
    }
    if (auto* utils = Utils::Instance()) utils->FadeScene(Define::SCENE_GAME_INTRO, true);
}

ENGINE_REGISTER_COMPONENT(GameOldPanel)
