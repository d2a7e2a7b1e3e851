#include "Scripts/Game/Game.h"

#include "Language/LanguageService.h"
#include "Scripts/Client/UserInfo.h"
#include "Scripts/Define.h"
#include "Scripts/Game/GameBase.h"
#include "Scripts/Game/GameTraits.h"
#include "Scripts/Game/ResultPage.h"
#include "Scripts/HomePanel.h"
#include "Scripts/MessagePanel.h"
#include "Scripts/Utils/Lang.h"
#include "Scripts/Utils/NodeRefs.h"
#include "Scripts/Utils/ActionManager.h"
#include "Scripts/Utils/AudioManager.h"
#include "Scripts/Utils/SystemManager.h"
#include "Scripts/Utils/Utils.h"
#include "anim/Animation.h"
#include "core/Clock.h"
#include "core/Engine.h"
#include "core/Log.h"
#include "scene/SceneManager.h"
#include "ui/Button.h"
#include "ui/Graphic.h"
#include "ui/Text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// The controller's opening, its buttons, the practice and exam starts and the end of the run.
// The exam clock: GameClock.cpp; questions, answers and levels: GameAnswers.cpp.

namespace {

constexpr const char* PATH_EXIT = "TopBar/Button_Exit";
constexpr const char* PATH_TITLE = "TopBar/Text_Title";
constexpr int READY_SECONDS = 3;

engine::Animation* AnimationOf(engine::NodeRef ref) { return ComponentOf<engine::Animation>(ref); }

} // namespace

Game::Game() { self = this; }

Game::~Game() {
    if (self == this) self = nullptr;
}

void Game::SetGame(GameBase* game) {
    if (!self || !game) return;
    self->currentGame = game;
    game->controller = self;
}

void Game::UnsetGame(GameBase* game) {
    if (self && self->currentGame == game) self->currentGame = nullptr;
}

// [SECTION] opening

void Game::OnStart() {
    audioManager = AudioManager::Instance();
    Utils::SafeArea(GetNode());
    if (audioManager) audioManager->StopAllMusic(true);

    if (auto* user = UserInfo::Instance()) currentGameIndex = user->Room().CurrentGameIndex();
    if (auto* system = SystemManager::Instance()) {
        currentGameData = system->GetGameData(currentGameIndex);
        gameoverTime = system->GetFloat("gameover_time", gameoverTime);
    }

    gameTime = currentGameData.second;
    if (gameTime == 0) ShowProcess(false, false);
    gameTotalTime = gameTime;

    FindElements();
    BindButtons();
    if (gameTotalTime > 0) StartCountDown();

    const std::string scene = "Game_" + std::to_string(currentGameIndex + 1);
    if (auto* engine = engine::Engine::CurrentOrNull()) engine->Scenes().LoadAdditive(scene);
}

void Game::FindElements() {
    engine::Node* node = GetNode();
    practiseText = RefOrNull("practiseText");
    practisePanel = RefOrNull("practisePanel");
    practiseTitle = RefOrNull("practiseTitle");
    readyText = RefOrNull("readyText");
    startButton = RefOrNull("startButton");
    resultPanels.clear();
    for (engine::Node* panel : RefList("resultPanels")) resultPanels.emplace_back(panel);

    SetRefText(node->Find(PATH_TITLE), TitleText(currentGameData.caption));
    timerText = node->Find(PATH_TIME_TEXT);
    borderFailImage = Sibling("Image_Border_Fail");
    timeBarRT = node->Find(PATH_TIME_BAR);
    if (engine::Node* bar = timeBarRT.Get()) {
        timeBarDefaultSize = bar->RectSize();
        timeBarTargetSize = {0, timeBarDefaultSize.y};
        timeBarUnit = gameTime > 0 ? timeBarDefaultSize.x / float(gameTime) : 0;
    }

    gameoverPanel = Sibling("Panel_Gameover");
    resultPanel = Sibling("Panel_Result");
    resultTexts.clear();
    if (currentGameData.status != GameData::STATUS_SCORED && !resultPanels.empty() && resultPanels[0]) {
        engine::Node* panel = resultPanels[0].Get();
        for (const char* path :
             {"Text_Title", "Image_Right/Text_Right", "Image_Wrong/Text_Wrong", "Image_Percent/Text_Percent"})
            resultTexts.emplace_back(panel->Find(path));
        percentBarRT = panel->Find("Image_Percent/Image_Bar");
        if (engine::Node* bar = percentBarRT.Get()) {
            percentBarTargetSize = bar->RectSize();
            percentMaxW = percentBarTargetSize.x;
        }
    }
    if (resultPanels.size() > 1 && resultPanels[1]) resultTitle = resultPanels[1]->FindOrNull("Text_Title");
}

void Game::BindButtons() {
    auto leave = [this] {
        // Back to the training tab, as the result page's way back, unless in the daily challenge.
        const UserInfo* user = UserInfo::Instance();
        if (!user || !user->Room().IsChallenge()) HomePanel::panelIndex = 1;
        StopCountDown(false);
        Exit();
    };
    auto exitRun = [this, leave] {
        AudioManager::PlayClick();
        if (!IsExamRunning()) {
            leave();
            return;
        }
        // A running exam is left only when the player confirms: the run will not count.
        const LanguageService& texts = LanguageService::Instance();
        MessagePanel::ShowOkCancel(
            texts.GetFromFile("UIGame", "UIGame.LeaveExam", "要離開測驗嗎？\n這一回合將不會計分。"),
            [leave] {
                if (self && !self->IsRunEnded()) leave();
            },
            {}, texts.GetFromFile("UIGame", "UIGame.BtnLeave", "離開"),
            texts.GetFromFile("UIGame", "UIGame.BtnStay", "繼續"));
    };
    if (engine::Node* exit = GetNode()->Find(PATH_EXIT))
        if (auto* button = exit->GetComponent<engine::Button>()) button->onClick.AddListener(exitRun);
    if (auto* actions = ActionManager::Instance()) actions->SetBegin(exitRun);

    if (engine::Node* start = startButton.Get())
        if (auto* button = start->GetComponent<engine::Button>())
            button->onClick.AddListener([this] {
                AudioManager::PlayClick();
                StartExam();
            });
}

engine::Node* Game::Sibling(const char* name) const {
    engine::Node* parent = GetNode()->Parent();
    engine::Node* found = parent ? parent->FindOrNull(name) : nullptr;
    if (!found)
        engine::Log::Error(std::string("[Game] The screen has no element '") + name + "' beside '" + GetNode()->Name() +
                           "'");
    return found;
}

std::string Game::TitleText(const std::string& caption) {
    const auto open = caption.find('(');
    if (open == std::string::npos) return caption;
    return caption.substr(0, open) + "\n" + caption.substr(open);
}

void Game::OnDestroy() {
    // The run's timed work is owned by this controller and by the mini-game, and ends with them.
    if (currentGame) currentGame->controller = nullptr;
}

// [SECTION] practice and exam

void Game::ShowPractiseTitle() { SetRefActive(practiseText, true); }

void Game::StopPractise() {
    SetRefActive(practiseText, false);
    SetRefActive(practisePanel, true);
    auto* system = SystemManager::Instance();
    if (!system || system->GetInt("practise_menu", 1) != 1) {
        StartExam();
        return;
    }
    SetRefText(practiseTitle, Lang::getString(TEXT_PRACTISE_END));
    if (auto* actions = ActionManager::Available())
        actions->PlayAnimation(this, AnimationOf(practiseTitle), "fadein_zoomin");
    SetRefActive(readyText, false);
    SetRefActive(startButton, true);
}

void Game::StartExam() {
    if (runEnded) return;
    mode = GameMode::Exam;
    auto* actions = ActionManager::Available();
    SetRefActive(practisePanel, true);
    SetRefText(practiseTitle, Lang::getString(TEXT_EXAM_START));
    if (actions) actions->PlayAnimation(this, AnimationOf(practiseTitle), "fadein_zoomin");
    SetRefActive(startButton, false);
    SetRefActive(readyText, true);
    SetRefText(readyText, std::to_string(READY_SECONDS));
    if (!actions) return;
    actions->Stop(readyProcess);
    readyProcess = actions->StartRepeatProcess(this, 1, float(READY_SECONDS), [this](float seconds, bool isEnd) {
        if (!isEnd) {
            if (auto* a = ActionManager::Available()) a->PlayAnimation(this, AnimationOf(readyText), "ready_num");
            SetRefText(readyText, std::to_string(READY_SECONDS - int(std::lround(seconds)) + 1));
            return;
        }
        readyProcess = {};
        SetRefActive(practisePanel, false);
        if (!runEnded && currentGame) currentGame->StartGame();
    });
}

// [SECTION] end of the run

void Game::EndRun() {
    runEnded = true;
    StopQuestionTimeout();
    if (auto* actions = ActionManager::Available()) {
        actions->Stop(readyProcess);
        readyProcess = {};
        if (currentGame) actions->StopOwnedBy(currentGame);
    }
}

void Game::GameOver() {
    if (gameOverEntered) return;
    gameOverEntered = true;
    StopCountDown(false);
    EndRun();
    if (currentGame) currentGame->SetEnabled(false);
    if (audioManager) audioManager->PlaySound(Define::End, 0);

    const double secondsSinceStart = engine::Time::time() - startTime;
    if (engine::Node* banner = gameoverPanel.Get()) {
        banner->SetActive(true);
        if (secondsSinceStart < 1 || gameTime >= 0) {
            engine::Node* clock = banner->FindOrNull("Image_Clock");
            engine::Node* timeup = banner->FindOrNull("Image_Timeup");
            engine::Node* text = banner->FindOrNull("Text");
            if (clock) clock->SetActive(false);
            if (timeup) timeup->SetActive(false);
            if (text && timeup) {
                engine::Vec3 p = timeup->WorldPosition();
                p.y += 100.f * GetNode()->WorldScale().y;
                text->SetWorldPosition(p);
            }
        }
    }

    const bool scored = currentGameData.status == GameData::STATUS_SCORED;
    if (!resultPanels.empty()) SetRefActive(resultPanels[0], !scored);
    if (resultPanels.size() > 1) SetRefActive(resultPanels[1], scored);
    if (scored) {
        SetRefText(resultTitle, currentGameData.caption);
    } else if (resultTexts.size() == 4) {
        SetRefText(resultTexts[0], currentGameData.caption);
        SetRefText(resultTexts[1], std::to_string(rightCount));
        SetRefText(resultTexts[2], std::to_string(wrongCount));
    }
    resultPage = ResultPage::Open(*this);

    if (auto* actions = ActionManager::Available()) {
        auto showResults = [this] { ShowResultPanel(); };
        if (auto* bannerClip = AnimationOf(gameoverPanel))
            actions->PlayAnimation(this, bannerClip, "", showResults, gameoverTime);
        else actions->StartDelayProcess(this, gameoverTime, showResults);
        if (engine::Node* banner = gameoverPanel.Get())
            actions->DelayPlayAnimation(this, BANNER_TEXT_DELAY, AnimationOf(banner->FindOrNull("Text")), "pop");
    } else {
        ShowResultPanel();
    }

    if (reactionCount > 0) Next(false, true);
    ResultPage::Upload(*this);
}

void Game::ShowResultPanel() {
    if (resultPage) resultPage->ShowPanel();
    else SetRefActive(resultPanel, true);
}

void Game::StopOnError() {
    if (stoppedOnError) return;
    stoppedOnError = true;
    gameOverEntered = true; // no game over, so no upload, for this run
    StopCountDown(false);
    EndRun();
    if (currentGame) currentGame->SetEnabled(false);
    MessagePanel::ShowMessage(Lang::getString("crash"), [] {
        if (self && !self->exited) self->Exit();
    });
}

void Game::Exit() {
    exited = true;
    EndRun();
    StopCountDown(false);
    if (auto* user = UserInfo::Instance()) user->Room().Clear();
    if (auto* utils = Utils::Instance()) utils->FadeScene(Define::SCENE_MAIN, true);
}

ENGINE_REGISTER_COMPONENT(Game)
