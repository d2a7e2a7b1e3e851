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

namespace {

constexpr const char* PATH_EXIT = "TopBar/Button_Exit";
constexpr const char* PATH_TITLE = "TopBar/Text_Title";
constexpr const char* PATH_TIME_TEXT = "Text_Time";
constexpr const char* PATH_TIME_BG = "Image_TimeBG";
constexpr const char* PATH_TIME_BAR = "Image_TimeBar";
constexpr int READY_SECONDS = 3;

void SetText(engine::NodeRef ref, const std::string& value) {
    engine::Node* n = ref.Get();
    if (!n) return;
    if (auto* t = n->GetComponent<engine::Text>()) t->text = value;
}

void SetActive(engine::NodeRef ref, bool active) {
    if (engine::Node* n = ref.Get()) n->SetActive(active);
}

engine::Animation* AnimationOf(engine::NodeRef ref) { return ComponentOf<engine::Animation>(ref); }

ActionManager* Actions() {
    return ActionManager::ApplicationIsQuitting() ? nullptr : ActionManager::Instance();
}

void PlayClickSound() {
    if (auto* audio = AudioManager::Instance()) audio->PlaySound(Define::Click, -1);
}

/// Number of UTF-8 code points.
int CharacterCount(const std::string& text) {
    int count = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++count;
    return count;
}

/// Number of comma-separated parts; 0 for an empty text.
int PartCount(const std::string& text) {
    if (text.empty()) return 0;
    return int(std::count(text.begin(), text.end(), ',')) + 1;
}

int DivideOrZero(int value, int divisor) { return divisor < 1 ? 0 : value / divisor; }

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

    SetText(node->Find(PATH_TITLE), TitleText(currentGameData.caption));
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
        for (const char* path : {"Text_Title", "Image_Right/Text_Right", "Image_Wrong/Text_Wrong",
                                 "Image_Percent/Text_Percent"})
            resultTexts.emplace_back(panel->Find(path));
        percentBarRT = panel->Find("Image_Percent/Image_Bar");
        if (engine::Node* bar = percentBarRT.Get()) {
            percentBarTargetSize = bar->RectSize();
            percentMaxW = percentBarTargetSize.x;
        }
    }
    if (resultPanels.size() > 1 && resultPanels[1])
        resultTitle = resultPanels[1]->FindOrNull("Text_Title");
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
        PlayClickSound();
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
            {}, texts.GetFromFile("UIGame", "UIGame.BtnLeave", "離開"), texts.GetFromFile("UIGame", "UIGame.BtnStay", "繼續"));
    };
    if (engine::Node* exit = GetNode()->Find(PATH_EXIT))
        if (auto* button = exit->GetComponent<engine::Button>()) button->onClick.AddListener(exitRun);
    if (auto* actions = ActionManager::Instance()) actions->SetBegin(exitRun);

    if (engine::Node* start = startButton.Get())
        if (auto* button = start->GetComponent<engine::Button>())
            button->onClick.AddListener([this] {
                PlayClickSound();
                StartExam();
            });
}

engine::Node* Game::Sibling(const char* name) const {
    engine::Node* parent = GetNode()->Parent();
    engine::Node* found = parent ? parent->FindOrNull(name) : nullptr;
    if (!found) engine::Log::Error(std::string("[Game] The screen has no element '") + name + "' beside '" +
                                   GetNode()->Name() + "'");
    return found;
}

std::string Game::TitleText(const std::string& caption) {
    const auto open = caption.find('(');
    if (open == std::string::npos) return caption;
    return caption.substr(0, open) + "\n" + caption.substr(open);
}

// [SECTION] exam clock

std::string Game::FormatClock(int seconds) {
    seconds = std::max(0, seconds);
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d", seconds / 60, seconds % 60);
    return text;
}

void Game::StartCountDown() {
    if (gameTotalTime <= 0 || runEnded) return;
    startTime = engine::Time::time();
    gameTime = gameTotalTime;
    // A full bar, so that it empties in exactly the exam's seconds.
    SetTimeBarWidth(timeBarDefaultSize.x);
    StartClockRoutine();
}

void Game::StopCountDown(bool resetStartTime) {
    if (resetStartTime) startTime = 0;
    StopRoutine(clockRoutine);
    clockRoutine = {};
}

void Game::ResumeCountDown() {
    if (runEnded) return;
    StartClockRoutine();
}

void Game::StartClockRoutine() {
    StopRoutine(clockRoutine);
    clockRoutine = {};
    clockRoutine = StartRoutine(ClockRoutine());
}

engine::Routine Game::ClockRoutine() {
    for (;;) {
        Tick();
        if (runEnded) co_return;
        co_await engine::WaitSeconds{1};
    }
}

void Game::Tick() {
    SetText(timerText, FormatClock(gameTime));
    --gameTime;
    if (gameTime < 0) {
        if (currentGame) currentGame->GameOver();
        GameOver();
        return;
    }
    if (gameTime == 4)
        if (engine::Node* bar = timeBarRT.Get())
            if (auto* g = bar->GetComponent<engine::Graphic>()) g->color = TIME_BAR_WARNING;
}

void Game::ShowProcess(bool show, bool focus) {
    StopCountDown(true);
    if (!show || focus || gameTotalTime > 0) SetClockVisible(show);
}

void Game::SetClockVisible(bool visible) {
    for (const char* path : {PATH_TIME_BG, PATH_TIME_BAR, PATH_TIME_TEXT})
        if (engine::Node* n = GetNode()->FindOrNull(path)) n->SetActive(visible);
}

void Game::SetProcess(int value, int max) {
    SetText(timerText, std::to_string(value) + "/" + std::to_string(max));
    const float fraction = max > 0 ? float(value) / float(max) : 0.f;
    SetTimeBarWidth(fraction * timeBarDefaultSize.x);
    if (engine::Node* bar = timeBarRT.Get()) bar->Rect().sizeDelta.y = timeBarDefaultSize.y;
}

void Game::SetTimeBarWidth(float width) {
    if (engine::Node* bar = timeBarRT.Get()) bar->Rect().sizeDelta.x = std::max(0.f, width);
}

// [SECTION] every frame

void Game::Update() {
    engine::Node* bar = timeBarRT.Get();
    if (startTime <= 0 || !bar || !bar->ActiveInHierarchy() || currentGameData.second <= 0) return;
    float& width = bar->Rect().sizeDelta.x;
    if (width <= 0) return;
    width = std::max(timeBarTargetSize.x, width - timeBarUnit * engine::Time::deltaTime());
}

void Game::OnPause(bool paused) {
    if (currentGameData.second == 0 || runEnded) return;
    if (paused) {
        pauseTime = engine::Time::realtimeSinceStartup();
        return;
    }
    const int pausedSeconds = int(engine::Time::realtimeSinceStartup() - pauseTime);
    gameTime = std::max(0, gameTime - pausedSeconds);
    SetText(timerText, FormatClock(gameTime));
    SetTimeBarWidth(timeBarUnit * float(gameTime));
}

void Game::OnDestroy() {
    // The run's timed work is owned by this controller and by the mini-game, and ends with them.
    if (currentGame) currentGame->controller = nullptr;
}

// [SECTION] questions

void Game::StartQuestion() {
    reactionClock.MarkQuestionStart();
    StopQuestionTimeout();
    if (currentGameData.reaction > 0 && !runEnded)
        questionTimeout = StartRoutine(QuestionTimeoutRoutine(currentGameData.reaction));
}

engine::Routine Game::QuestionTimeoutRoutine(float seconds) {
    co_await engine::WaitSeconds{seconds};
    questionTimeout = {};
    if (!runEnded && currentGame) currentGame->Timeout();
}

void Game::StopQuestionTimeout() {
    StopRoutine(questionTimeout);
    questionTimeout = {};
}

void Game::SetResponseTime(double eventTime) { reactionClock.MarkResponse(eventTime); }

bool Game::Right(bool sound) {
    StopQuestionTimeout();
    if (sound && audioManager) audioManager->PlaySound(Define::Right, -1);
    const bool first = reactionCount == 0;
    if (first) {
        wrongCombo = 0;
        ++rightCount;
        ++rightCombo;
        answerList.push_back(true);
    }
    isSuccess = true;
    ++reactionCount;
    return first;
}

void Game::Wrong(bool anim) {
    StopQuestionTimeout();
    if (audioManager) audioManager->PlaySound(Define::Wrong, -1);
    if (anim) {
        if (engine::Node* border = borderFailImage.Get()) {
            border->SetActive(true);
            engine::NodeRef ref = border;
            auto hide = [ref] { SetActive(ref, false); };
            if (auto* actions = Actions()) {
                if (auto* clip = border->GetComponent<engine::Animation>())
                    actions->PlayAnimation(this, clip, "", hide, BORDER_FAIL_HOLD);
                else
                    actions->StartDelayProcess(this, BORDER_FAIL_HOLD, hide);
            }
        }
    }
    if (reactionCount == 0) {
        rightCombo = 0;
        ++wrongCount;
        ++wrongCombo;
        answerList.push_back(false);
    }
    isSuccess = false;
    ++reactionCount;
}

void Game::Next(bool forceSave, bool reactionTime) {
    if (reactionCount == 0 && !forceSave) return;
    if (forceSave) reactionCount = 1;
    const int reactionMs = reactionTime ? reactionClock.ElapsedMilliseconds() : 0;

    const std::string reaction = currentGame ? currentGame->Reaction() : std::string();
    int averageMs = 0;
    switch (TraitsOf(currentGameIndex).averageUnit) {
    case AverageUnit::Characters: averageMs = DivideOrZero(reactionMs, CharacterCount(reaction)); break;
    case AverageUnit::Parts: averageMs = DivideOrZero(reactionMs, PartCount(reaction)); break;
    case AverageUnit::Responses: averageMs = DivideOrZero(reactionMs, reactionCount); break;
    }

    engine::JsonValue record = currentGame ? currentGame->CreateHistory() : engine::JsonValue::object();
    if (!record.is_object()) record = engine::JsonValue::object();
    record["index"] = answerJSONs.size();
    record["reaction_ms"] = reactionMs;
    record["average_ms"] = averageMs;
    record["count"] = forceSave ? -1 : (isSuccess ? reactionCount : 0);
    record["success"] = isSuccess;
    answerJSONs.push_back(std::move(record));
    reactionCount = 0;
    isSuccess = false;
}

bool Game::IsNextLevel() const {
    const int count = currentGameData.level;
    const int window = currentGameData.levelRule;
    if (count <= 0) return false;
    // A streak of 0 is no multiple of the count: no level-up without a right answer.
    if (window <= 0) return rightCombo > 0 && rightCombo % count == 0;
    if (int(answerList.size()) < window) return false;
    const int right = int(std::count(answerList.end() - window, answerList.end(), true));
    return right >= count;
}

bool Game::IsThreshold(bool answer) const {
    const int count = currentGameData.threshold;
    const int window = currentGameData.thresholdRule;
    if (count <= 0) return false;
    if (window <= 0) return wrongCombo >= count;
    if (int(answerList.size()) < window) return false;
    const int n = int(std::count(answerList.end() - window, answerList.end(), answer));
    return answer ? n <= count : n >= count;
}

void Game::ResetAnswerList() { answerList.clear(); }

void Game::Reset() {
    rightCount = rightCombo = wrongCount = wrongCombo = 0;
    isSuccess = false;
    reactionCount = 0;
    answerJSONs = engine::JsonValue::array();
    answerList.clear();
}

int Game::ResetReactionCount() {
    reactionCount = 0;
    return 0;
}

void Game::ClearAnswer() { answerJSONs = engine::JsonValue::array(); }

// [SECTION] practice and exam

void Game::ShowPractiseTitle() { SetActive(practiseText, true); }

void Game::StopPractise() {
    SetActive(practiseText, false);
    SetActive(practisePanel, true);
    auto* system = SystemManager::Instance();
    if (!system || system->GetInt("practise_menu", 1) != 1) {
        StartExam();
        return;
    }
    SetText(practiseTitle, Lang::getString(TEXT_PRACTISE_END));
    if (auto* actions = Actions()) actions->PlayAnimation(this, AnimationOf(practiseTitle), "fadein_zoomin");
    SetActive(readyText, false);
    SetActive(startButton, true);
}

void Game::StartExam() {
    if (runEnded) return;
    mode = GameMode::Exam;
    auto* actions = Actions();
    SetActive(practisePanel, true);
    SetText(practiseTitle, Lang::getString(TEXT_EXAM_START));
    if (actions) actions->PlayAnimation(this, AnimationOf(practiseTitle), "fadein_zoomin");
    SetActive(startButton, false);
    SetActive(readyText, true);
    SetText(readyText, std::to_string(READY_SECONDS));
    if (!actions) return;
    actions->Stop(readyProcess);
    readyProcess = actions->StartRepeatProcess(
        this, 1, float(READY_SECONDS),
        [this](float seconds, bool isEnd) {
            if (!isEnd) {
                if (auto* a = Actions()) a->PlayAnimation(this, AnimationOf(readyText), "ready_num");
                SetText(readyText, std::to_string(READY_SECONDS - int(std::lround(seconds)) + 1));
                return;
            }
            readyProcess = {};
            SetActive(practisePanel, false);
            if (!runEnded && currentGame) currentGame->StartGame();
        });
}

// [SECTION] end of the run

void Game::EndRun() {
    runEnded = true;
    StopQuestionTimeout();
    if (auto* actions = Actions()) {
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
    if (!resultPanels.empty()) SetActive(resultPanels[0], !scored);
    if (resultPanels.size() > 1) SetActive(resultPanels[1], scored);
    if (scored) {
        SetText(resultTitle, currentGameData.caption);
    } else if (resultTexts.size() == 4) {
        SetText(resultTexts[0], currentGameData.caption);
        SetText(resultTexts[1], std::to_string(rightCount));
        SetText(resultTexts[2], std::to_string(wrongCount));
    }
    resultPage = ResultPage::Open(*this);

    if (auto* actions = Actions()) {
        auto showResults = [this] { ShowResultPanel(); };
        if (auto* bannerClip = AnimationOf(gameoverPanel))
            actions->PlayAnimation(this, bannerClip, "", showResults, gameoverTime);
        else
            actions->StartDelayProcess(this, gameoverTime, showResults);
        if (engine::Node* banner = gameoverPanel.Get())
            actions->DelayPlayAnimation(this, BANNER_TEXT_DELAY, AnimationOf(banner->FindOrNull("Text")), "pop");
    } else {
        ShowResultPanel();
    }

    if (reactionCount > 0) Next(false, true);
    ResultPage::Upload(*this);
}

void Game::ShowResultPanel() {
    if (resultPage)
        resultPage->ShowPanel();
    else
        SetActive(resultPanel, true);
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
