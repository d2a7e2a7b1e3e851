#include "Scripts/TrainPanel.h"

#include "Language/LanguageService.h"
#include "Scripts/Client/UserInfo.h"
#include "Scripts/DailyChallenge.h"
#include "Scripts/Define.h"
#include "Scripts/Game/Game.h"
#include "Scripts/Game/GameTraits.h"
#include "Scripts/MessagePanel.h"
#include "Scripts/Utils/AudioManager.h"
#include "Scripts/Utils/Lang.h"
#include "Scripts/Utils/SystemManager.h"
#include "Scripts/Utils/Utils.h"
#include "core/Clock.h"
#include "core/Engine.h"
#include "core/Log.h"
#include "platform/Settings.h"
#include "scene/Assets.h"
#include "scene/SceneManager.h"
#include "ui/Button.h"
#include "ui/ScrollRect.h"
#include "ui/Text.h"

#include <algorithm>
#include <charconv>

ENGINE_REGISTER_COMPONENT(TrainPanel)

namespace {

constexpr const char* PATH_SCROLL_VIEW = "Scroll View";
constexpr const char* PATH_GROUP_LIST = "Scroll View/Viewport/Content/ScrollView_";
constexpr const char* PATH_CONTAINER = "/Viewport/Content";

engine::ScrollRect* ScrollOf(engine::Node* node) { return node ? node->GetComponent<engine::ScrollRect>() : nullptr; }

int SortNumber(const std::string& name) {
    int value = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), value);
    return error == std::errc() && end == name.data() + name.size() ? value : 0;
}

} // namespace

void TrainPanel::OnEnable() {
    if (restorePending_) RestoreScroll();
}

// [SECTION] elements

engine::Node* TrainPanel::ScrollView() const { return GetNode()->FindOrNull(PATH_SCROLL_VIEW); }

engine::Node* TrainPanel::GroupList(int group) const {
    if (group < 1 || group > GROUP_COUNT) return nullptr;
    return GetNode()->FindOrNull(PATH_GROUP_LIST + std::to_string(group));
}

engine::Node* TrainPanel::GroupContainer(int group) const {
    engine::Node* list = GroupList(group);
    return list ? list->FindOrNull(PATH_CONTAINER) : nullptr;
}

DailyChallenge* TrainPanel::Challenge() const {
    return GetNode()->Root()->GetComponentInChildren<DailyChallenge>(true);
}

// [SECTION] the list

std::string TrainPanel::ButtonCaption(const std::string& caption) { return Game::TitleText(caption); }

engine::Node* TrainPanel::AddGameButton(engine::Node* container, int index, const std::string& caption,
                                        std::function<void()> onClick) {
    engine::Engine* engine = engine::Engine::CurrentOrNull();
    if (!container || !engine || !engine->GetAssets().Exists(ButtonTemplate(index))) return nullptr;
    container->Parent()->Parent()->SetActive(true);
    engine::Node* button = engine->Scenes().Instantiate(ButtonTemplate(index), container);
    if (!button) return nullptr;
    button->Rect().localScale = {1, 1, 1};
    if (engine::Node* label = button->FindOrNull("Text"))
        if (auto* text = label->GetComponent<engine::Text>()) text->text = ButtonCaption(caption);
    if (auto* click = button->GetComponent<engine::Button>()) click->onClick.AddListener(std::move(onClick));
    return button;
}

std::string TrainPanel::ButtonTemplate(int index) { return "Prefabs/Game/Button_" + std::to_string(index + 1); }

void TrainPanel::SortButtons(engine::Node* container) {
    if (!container) return;
    std::vector<engine::Node*> buttons;
    for (const auto& child : container->Children()) buttons.push_back(child.get());
    std::stable_sort(buttons.begin(), buttons.end(), [](const engine::Node* a, const engine::Node* b) {
        return SortNumber(a->Name()) < SortNumber(b->Name());
    });
    for (std::size_t i = 0; i < buttons.size(); ++i) buttons[i]->SetSiblingIndex(int(i));
}

void TrainPanel::RefreshGameMenu() {
    activeGameIndexList.clear();
    trainCaptionTexts.clear();
    hasOldGame = false;
    for (int group = 1; group <= GROUP_COUNT; ++group) Utils::RemoveAllChild(GroupContainer(group));

    SystemManager* system = SystemManager::Instance();
    if (!system) return;
    for (int i = 0; i < GAME_COUNT; ++i) {
        const GameData data = system->GetGameData(i);
        if (data.caption.empty()) continue;
        if (data.status == GameData::STATUS_OLD) {
            hasOldGame = true;
            continue;
        }
        const int group = data.groupIndex + 1;
        engine::Node* container = GroupContainer(group);
        engine::Node* button = AddGameButton(container, i, data.caption, [this, i, group] { ChooseGame(i, group); });
        if (!button) continue;
        button->SetName(std::to_string(data.sort));
        if (data.sort > 0) SortButtons(container);
        activeGameIndexList.push_back(data.index);
        if (engine::Node* caption = button->FindOrNull("Text")) trainCaptionTexts[i] = caption;
    }

    if (hasOldGame)
        if (DailyChallenge* challenge = Challenge())
            if (engine::Node* old = challenge->PlayOldButton()) old->SetActive(true);

    restorePending_ = engine::Settings::Current().Has(PP_ScrollPos);
    if (restorePending_ && GetNode()->ActiveInHierarchy()) RestoreScroll();
}

void TrainPanel::RestoreScroll() {
    restorePending_ = false;
    const engine::Settings& settings = engine::Settings::Current();
    if (!settings.Has(PP_ScrollPos)) return;
    if (engine::ScrollRect* list = ScrollOf(ScrollView()))
        list->SetVerticalNormalizedPosition(std::clamp(settings.GetFloat(PP_ScrollPos), 0.f, 1.f));
    if (engine::ScrollRect* group = ScrollOf(GroupList(settings.GetInt(PP_ScrollSub))))
        group->SetHorizontalNormalizedPosition(std::clamp(settings.GetFloat(PP_ScrollSubPos), 0.f, 1.f));
}

void TrainPanel::ChooseGame(int index, int group) {
    AudioManager::PlayClick();
    if (!IsBuilt(index)) {
        MessagePanel::ShowMessage(Lang::getString("game_not_ready"));
        return;
    }
    engine::Settings& settings = engine::Settings::Current();
    if (engine::ScrollRect* list = ScrollOf(ScrollView()))
        settings.SetFloat(PP_ScrollPos, list->VerticalNormalizedPosition());
    settings.SetInt(PP_ScrollSub, group);
    if (engine::ScrollRect* groupList = ScrollOf(GroupList(group)))
        settings.SetFloat(PP_ScrollSubPos, groupList->HorizontalNormalizedPosition());

    if (UserInfo* user = UserInfo::Instance()) {
        // A room left over from an interrupted start must not put another game first.
        user->Room().Clear();
        user->Room().GameIndexs().push_back(index);
    }
    if (auto* utils = Utils::Instance()) utils->FadeScene(Define::SCENE_GAME_INTRO, true);
}

// [SECTION] the tab button and the language change

bool TrainPanel::IsChallengeLimited() {
    SystemManager* system = SystemManager::Instance();
    if (!system || system->GetInt(LIMIT_KEY, 0) != 1) return false;
    return engine::Settings::Current().GetString(Define::PP_ChallengeDate) != engine::Dates::Today().ToString();
}

bool TrainPanel::TryOpen() {
    if (IsChallengeLimited()) {
        engine::NodeRef self = GetNode();
        MessagePanel::ShowMessage(
            Lang::getString("train_limit"),
            [self] {
                engine::Node* node = self.Get();
                TrainPanel* panel = node ? node->GetComponent<TrainPanel>() : nullptr;
                if (DailyChallenge* challenge = panel ? panel->Challenge() : nullptr) challenge->Play();
            },
            LanguageService::Instance().GetStringByKey("UIHome.BtnPlay", "GO!"));
        return false;
    }
    engine::Settings& settings = engine::Settings::Current();
    settings.Delete(PP_ScrollPos);
    settings.Delete(PP_ScrollSub);
    settings.Delete(PP_ScrollSubPos);
    return true;
}

void TrainPanel::RenameCaptions() {
    for (const auto& [index, ref] : trainCaptionTexts)
        if (engine::Node* node = ref.Get())
            if (auto* text = node->GetComponent<engine::Text>())
                text->text = ButtonCaption(Lang::getString("game_name_" + std::to_string(index + 1)));
}
