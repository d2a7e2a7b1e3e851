#include "Scripts/Game/Game_25.h"

#include "Scripts/Define.h"
#include "Scripts/Game/Game.h"
#include "Scripts/Utils/ActionManager.h"
#include "Scripts/Utils/AudioManager.h"
#include "Scripts/Utils/SystemManager.h"
#include "engine/anim/Animation.h"
#include "engine/core/Log.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Text.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

ActionManager* Actions() {
    return ActionManager::ApplicationIsQuitting() ? nullptr : ActionManager::Instance();
}

engine::Animation* AnimationOf(engine::NodeRef ref) {
    engine::Node* n = ref.Get();
    return n ? n->GetComponent<engine::Animation>() : nullptr;
}

engine::Button* ButtonOf(engine::NodeRef ref) {
    engine::Node* n = ref.Get();
    return n ? n->GetComponent<engine::Button>() : nullptr;
}

void SetActive(engine::NodeRef ref, bool active) {
    if (engine::Node* n = ref.Get()) n->SetActive(active);
}

} // namespace

std::string Game_25::LevelText(int cards) {
    return "變" + std::to_string(cards) + "顆";
}

std::deque<Game_25::Question> Game_25::Plan() {
    std::deque<Question> plan;
    for (int block = 0; block < BLOCKS; ++block)
        for (int i = 0; i < QUESTIONS_PER_BLOCK; ++i)
            plan.push_back({.level = {}, .levelIndex = block});
    return plan;
}

bool Game_25::InExam() const {
    return Game::mode != GameMode::Practise;
}

bool Game_25::RunActive() const {
    return Game::self && !Game::self->IsRunEnded();
}

float& Game_25::LimitSeconds() {
    return Game::self ? Game::self->currentGameData.reaction : noLimit;
}

// [SECTION] set-up

void Game_25::OnStart() {
    engine::Node* node = GetNode();
    announceProcessKey = "game25_level_up_" + std::to_string(node->Id());
    panel = node->Find("Panel");
    centerText = RefOrNull("centerText");
    levelText = RefOrNull("levelText");
    for (int i = 0; i < CARD_COUNT; ++i) {
        cards[std::size_t(i)] = node->Find("Panel/Button_" + std::to_string(i + 1));
        if (auto* button = ButtonOf(cards[std::size_t(i)]))
            button->onClick.AddListener([this, i] { OnCardTapped(i); });
    }

    if (Game::self) {
        const engine::JsonValue extra = Game::self->currentGameData.Extra();
        const double interval = engine::JsonDouble(extra, "interval", 0);
        intervalSeconds = std::isfinite(interval) && interval > 0 ? float(interval / 1000) : 0.f;
        defaultReaction = std::max(0.f, Game::self->currentGameData.reaction);
    }
    colors[0] = {1, 1, 1, 0};

    questionQ = Plan();
    indexs.resize(CARD_COUNT);
    std::iota(indexs.begin(), indexs.end(), 0);
    if (auto* system = SystemManager::Instance())
        levelUpSeconds = std::max(0.f, system->GetFloat("level_up_seconds", levelUpSeconds));

    StartGame();
}

void Game_25::OnDestroy() {
    if (auto* actions = Actions()) actions->StopProcess(announceProcessKey);
}

void Game_25::OnCardTapped(int index) {
    if (!isStart || !RunActive()) return;
    if (auto* audio = AudioManager::Instance()) audio->PlaySound(Define::Click, -1);
    const engine::NodeRef card = cards[std::size_t(index)];
    if (auto* button = ButtonOf(card)) button->interactable = false;
    // The tapped card goes dark, so the lit ones are those still to tap.
    if (auto* actions = Actions()) actions->PlayAnimation(AnimationOf(card), "card_fadeout");
    Answer(index);
}

// [SECTION] run

void Game_25::StartGame() {
    Game* game = Game::self;
    if (!game) return;
    if (!InExam()) {
        game->ShowPractiseTitle();
        game->ShowProcess(false, false);
        CheckPractise(-1);
    } else {
        game->Reset();
        game->ShowProcess(true, false);
        game->StartCountDown();
        GetNode()->SetActive(true);
        SetLevel(0);
    }
    CreateQuestion();
}

void Game_25::SetCardsInteractable(bool interactable, bool onlyExpected) {
    for (int i = 0; i < CARD_COUNT; ++i) {
        const bool expected = std::find(answerIndexQ.begin(), answerIndexQ.end(), i) != answerIndexQ.end();
        if (auto* button = ButtonOf(cards[std::size_t(i)]))
            button->interactable = interactable && (!onlyExpected || expected);
    }
}

void Game_25::CreateQuestion() {
    GameBase::CreateQuestion();
    isStart = false;
    question.clear();
    reaction.clear();
    SetCardsInteractable(false, false);
    for (const engine::NodeRef& card : cards) {
        auto* actions = Actions();
        if (auto* anim = AnimationOf(card)) {
            if (actions) actions->StopAnimation(anim, false, "");
            anim->Stop();
        }
        if (engine::Node* n = card.Get())
            if (auto* g = n->GetComponent<engine::Graphic>()) g->color = {0, 0, 0, 0};
    }

    const int size = std::clamp(currentCardSize, 1, CARD_COUNT);
    const bool keep = !InExam() && !customQustion.empty() && customQustion[0] > 0;
    if (InExam() && !questionQ.empty()) questionQ.pop_front();
    if (!keep) {
        auto code = [&] {
            std::string text;
            for (int k = 0; k < size; ++k)
                text += std::to_string(indexs[std::size_t(k)]);
            return text;
        };
        do
            rand.Shuffle(indexs);
        while (code() == lastQuestion);
        lastQuestion = code();
    }

    answerIndexQ.clear();
    for (int k = 0; k < size; ++k) {
        const int c = indexs[std::size_t(k)];
        answerIndexQ.push_back(c);
        question += std::to_string(c + 1);
    }
    // During an announcement the sequence is shown once, after it.
    if (!announcing) Present(false, 0);
}

void Game_25::Present(bool restoreReaction, float keptReaction) {
    isStart = false;
    auto* actions = Actions();
    const int size = int(answerIndexQ.size());
    for (int k = 0; k < size; ++k) {
        const engine::NodeRef card = cards[std::size_t(answerIndexQ[std::size_t(k)])];
        if (engine::Node* n = card.Get())
            if (auto* g = n->GetComponent<engine::Graphic>()) g->color = colors[0];
        ActionManager::Action done;
        if (k == size - 1)
            done = [this, restoreReaction, keptReaction] { EndPresentation(restoreReaction, keptReaction); };
        const float delay = intervalSeconds + float(k + 1) * CARD_STEP_SECONDS;
        if (actions) actions->DelayPlayAnimation(delay, AnimationOf(card), "card_fadein", done);
    }
    if (!actions || size == 0) EndPresentation(restoreReaction, keptReaction);
}

void Game_25::EndPresentation(bool restoreReaction, float keptReaction) {
    if (!RunActive()) return;
    SetCardsInteractable(true, true);
    isStart = true;
    if (restoreReaction) LimitSeconds() = keptReaction;
    Game::self->StartQuestion();
}

void Game_25::Timeout() {
    // The limit counts from the end of the presentation; one that ran out while the cards were
    // still lighting up would judge a sequence the player could not yet answer.
    if (!isStart) return;
    Answer(-1);
}

void Game_25::Answer(int index) {
    Game* game = Game::self;
    if (!game || answerIndexQ.empty()) return;
    if (index >= 0) reaction += std::to_string(index + 1);
    const int expected = answerIndexQ.front();
    answerIndexQ.pop_front();

    if (expected == index) {
        if (!answerIndexQ.empty()) return;
        isStart = false;
        game->Right(true);
        SaveQuestion();
        if (CheckPractise(0)) {
            game->StopPractise();
            return;
        }
    } else {
        isStart = false;
        answerIndexQ.clear();
        SetCardsInteractable(false, false);
        game->Wrong(true);
        if (!InExam()) {
            if (CheckPractise(1))
                game->StopPractise();
            else
                CreateQuestion();
            return;
        }
        SaveQuestion();
        if (game->IsThreshold(true)) {
            game->GameOver();
            return;
        }
    }
    if (!questionQ.empty() && CheckLevel())
        CreateQuestion();
    else
        game->GameOver();
}

void Game_25::GameOver() {
    if (!reaction.empty() && Game::self) Game::self->Next(true, true);
}

// [SECTION] levels and practice

bool Game_25::CheckLevel() {
    if (!InExam()) return true;
    if (questionQ.empty()) return false;
    if (questionQ.front().levelIndex == level) return true;
    if (!Game::self || !Game::self->IsNextLevel()) return false;
    Game::self->ResetAnswerList();
    SetLevel(level + 1);
    return true;
}

void Game_25::SetLevel(int lv) {
    if (lv >= 0 && lv < BLOCKS) currentCardSize = CardsForLevel(lv);
    if (InExam()) LimitSeconds() = defaultReaction * float(currentCardSize + 1);
    const bool higher = lv > level;
    level = lv;
    levelValue = currentCardSize;
    if (higher) Announce();
}

void Game_25::Announce() {
    const float kept = LimitSeconds();
    LimitSeconds() = 0;
    if (Game::self) Game::self->StopQuestionTimeout();
    announcing = true;
    isStart = false;

    if (engine::Node* n = levelText.Get())
        if (auto* text = n->GetComponent<engine::Text>()) text->text = LevelText(currentCardSize);
    SetActive(panel, false);
    SetActive(centerText, true);
    SetActive(levelText, true);
    auto* actions = Actions();
    if (actions) {
        actions->PlayAnimation(AnimationOf(centerText), "level_up_in_1");
        actions->PlayAnimation(AnimationOf(levelText), "level_up_in_2");
    }

    auto leave = [this, kept] {
        announcing = false;
        if (auto* a = Actions()) {
            a->PlayAnimation(AnimationOf(centerText), "level_up_out_1");
            engine::NodeRef center = centerText, levelRef = levelText;
            a->PlayAnimation(AnimationOf(levelText), "level_up_out_2", [center, levelRef] {
                SetActive(center, false);
                SetActive(levelRef, false);
            });
        } else {
            SetActive(centerText, false);
            SetActive(levelText, false);
        }
        SetActive(panel, true);
        if (!RunActive()) return;
        Present(true, kept);
    };
    if (actions)
        actions->StartDelayProcess(levelUpSeconds, leave, announceProcessKey);
    else
        leave();
}

bool Game_25::CheckPractise(int action) {
    if (InExam()) return false;
    if (action == -1) {
        customQustion = {0, 0};
        currentCardSize = PRACTISE_CARDS;
        level = -1;
        LimitSeconds() = 0;
        return false;
    }
    if (customQustion.size() == 2) {
        if (action == 1) {
            ++customQustion[0];
            return false;
        }
        customQustion.erase(customQustion.begin());
        SetLevel(0);
        LimitSeconds() = 0;
        return false;
    }
    if (customQustion.size() == 1) {
        if (action == 1 && customQustion[0] < PRACTISE_RETRIES) {
            ++customQustion[0];
            return false;
        }
        customQustion.clear();
        GetNode()->SetActive(false);
        return true;
    }
    return false;
}

ENGINE_REGISTER_COMPONENT(Game_25)
