#include "Scripts/DailyChallenge.h"

#include "Scripts/Client/UserInfo.h"
#include "Scripts/Define.h"
#include "Scripts/Game/ChallengeProgress.h"
#include "Scripts/Game/GameTraits.h"
#include "Scripts/HomePanel.h"
#include "Scripts/MessagePanel.h"
#include "Scripts/TrainPanel.h"
#include "Scripts/Utils/AudioManager.h"
#include "Scripts/Utils/Lang.h"
#include "Scripts/Utils/Utils.h"
#include "core/Engine.h"
#include "core/Clock.h"
#include "core/Log.h"
#include "platform/Settings.h"
#include "scene/Assets.h"
#include "scene/SceneManager.h"
#include "ui/Button.h"
#include "ui/Text.h"

#include <algorithm>
#include <charconv>
#include <utility>

ENGINE_REGISTER_COMPONENT(DailyChallenge)

namespace {

constexpr const char* PATH_PLAY = "Button_Play";
constexpr const char* PATH_PLAY_OLD = "Button_PlayOld";
constexpr const char* PATH_PROGRESS = "Image_Challenge/Text_Progress";
const engine::Color PROGRESS_COLOR = engine::Color::Bytes(0x4C, 0x7D, 0xF0);
const engine::Color DONE_COLOR = engine::Color::Bytes(0x3B, 0xC4, 0x8D);

bool Contains(const std::vector<int>& list, int value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

} // namespace

// [SECTION] the stored text

std::optional<std::vector<int>> DailyChallenge::Split(std::string_view text) {
    std::vector<int> indexes;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = std::min(text.find('-', start), text.size());
        const std::string_view part = text.substr(start, end - start);
        int value = -1;
        const auto [last, error] = std::from_chars(part.data(), part.data() + part.size(), value);
        if (part.empty() || error != std::errc() || last != part.data() + part.size() || !IsGameIndex(value))
            return std::nullopt;
        indexes.push_back(value);
        if (end == text.size()) return indexes;
        start = end + 1;
    }
}

std::optional<std::vector<int>> DailyChallenge::ParseBegun(std::string_view stored) {
    if (stored.empty() || std::count(stored.begin(), stored.end(), '-') == GAME_COUNT - 1) return std::nullopt;
    std::optional<std::vector<int>> games = Split(stored);
    if (!games)
        engine::Log::Warning("[DailyChallenge] The stored challenge '" + std::string(stored) +
                             "' is not game indexes joined by '-'; a new one is drawn");
    return games;
}

std::vector<int> DailyChallenge::Draw(const std::vector<int>& active, const std::vector<int>& removed) {
    std::vector<std::pair<std::string, int>> keyed;
    std::vector<int> seen;
    for (int index : active) {
        if (Contains(removed, index) || Contains(seen, index) || !IsBuilt(index)) continue;
        seen.push_back(index);
        keyed.emplace_back(engine::Uuid::NewText(), index);
    }
    std::sort(keyed.begin(), keyed.end());
    std::vector<int> games;
    for (std::size_t i = 0; i < keyed.size() && i < std::size_t(GAME_COUNT); ++i) games.push_back(keyed[i].second);
    return games;
}

// [SECTION] progress

int DailyChallenge::DoneCount(std::string_view stored, std::string_view completedDate, std::string_view today) {
    if (std::optional<std::vector<int>> begun = ParseBegun(stored)) return std::max(0, GAME_COUNT - int(begun->size()));
    return stored.empty() && !today.empty() && completedDate == today ? GAME_COUNT : 0;
}

std::string DailyChallenge::ProgressText(int done) {
    if (done <= 0) return "";
    if (done >= GAME_COUNT) return Lang::getString("challenge_done");
    std::string text = Lang::getString("challenge_progress");
    for (const auto& [mark, value] : {std::pair{"{0}", done}, std::pair{"{1}", GAME_COUNT}})
        if (const std::size_t at = text.find(mark); at != std::string::npos) text.replace(at, 3, std::to_string(value));
    return text;
}

void DailyChallenge::ShowProgress() {
    engine::Node* node = GetNode()->FindOrNull(PATH_PROGRESS);
    auto* text = node ? node->GetComponent<engine::Text>() : nullptr;
    if (!text) return;
    engine::Settings& settings = engine::Settings::Current();
    const int done = DoneCount(settings.GetString(Define::PP_ChallengeIndexs),
                               settings.GetString(Define::PP_ChallengeDate), engine::Dates::Today().ToString());
    text->text = ProgressText(done);
    text->color = done >= GAME_COUNT ? DONE_COLOR : PROGRESS_COLOR;
    node->SetActive(!text->text.empty());
}

// [SECTION] buttons

engine::Node* DailyChallenge::PlayButton() const { return GetNode()->FindOrNull(PATH_PLAY); }

engine::Node* DailyChallenge::PlayOldButton() const { return GetNode()->FindOrNull(PATH_PLAY_OLD); }

TrainPanel* DailyChallenge::Train() const { return GetNode()->Root()->GetComponentInChildren<TrainPanel>(true); }

std::vector<int> DailyChallenge::DrawForTrainList() const {
    const TrainPanel* train = Train();
    if (!train) return {};
    return Draw(train->activeGameIndexList, LanguageRemoveIndexs(HomePanel::StoredLanguageIndex()));
}

void DailyChallenge::OnCreate() {
    ShowProgress();
    if (engine::Node* play = PlayButton())
        if (auto* button = play->GetComponent<engine::Button>())
            button->onClick.AddListener([this] {
                AudioManager::PlayClick();
                Play();
            });
    if (engine::Node* old = PlayOldButton())
        if (auto* button = old->GetComponent<engine::Button>())
            button->onClick.AddListener([this] {
                AudioManager::PlayClick();
                PlayOld();
            });
}

void DailyChallenge::Play() {
    engine::Settings& settings = engine::Settings::Current();
    std::vector<int> games;
    if (std::optional<std::vector<int>> begun = ParseBegun(settings.GetString(Define::PP_ChallengeIndexs))) {
        // A game whose screen is not built yet could never be finished: leave it out.
        std::erase_if(*begun, [](int index) { return !IsBuilt(index); });
        games = std::move(*begun);
    }
    if (games.empty()) {
        games = DrawForTrainList();
    }
    if (games.empty()) {
        MessagePanel::ShowMessage(Lang::getString("no_challenge_game"));
        return;
    }
    UserInfo* user = UserInfo::Instance();
    if (!user) return;
    Room& room = user->Room();
    room.Clear();
    room.GameIndexs() = games;
    settings.SetString(Define::PP_ChallengeIndexs, ChallengeProgress::Join(games));
    room.SetIsChallenge(true);
    if (auto* utils = Utils::Instance()) utils->FadeScene(Define::SCENE_GAME_INTRO, true);
}

void DailyChallenge::PlayOld() {
    engine::Engine& engine = engine::Engine::Current();
    if (!engine.GetAssets().Exists(std::string("Scenes/") + Define::SCENE_GAME_OLD)) {
        MessagePanel::ShowMessage(Lang::getString("game_not_ready"));
        return;
    }
    engine.Scenes().LoadAdditive(Define::SCENE_GAME_OLD);
}

void DailyChallenge::RedrawPending() {
    engine::Settings& settings = engine::Settings::Current();
    if (settings.GetString(Define::PP_ChallengeIndexs).empty()) return;
    settings.SetString(Define::PP_ChallengeIndexs, ChallengeProgress::Join(DrawForTrainList()));
    ShowProgress();
}
