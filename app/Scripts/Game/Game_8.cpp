#include "Scripts/Game/Game_8.h"

#include "Scripts/Define.h"
#include "Scripts/Game/Game.h"
#include "Scripts/Utils/ActionManager.h"
#include "Scripts/Utils/NodeRefs.h"
#include "anim/Animation.h"
#include "core/Clock.h"
#include "gfx/SpriteLibrary.h"
#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/OpacityGroup.h"
#include "ui/Text.h"

#include <algorithm>
#include <cmath>
#include <numeric>

Game_8::Game_8() {
    hasPractise = true;
    levelRule = LevelRule::Window;
}

std::string Game_8::QuestionCode(const std::vector<std::string>& cardTexts) {
    std::string code;
    std::vector<bool> done(cardTexts.size(), false);
    for (std::size_t a = 0; a < cardTexts.size(); ++a) {
        if (done[a]) continue;
        for (std::size_t b = a + 1; b < cardTexts.size(); ++b) {
            if (done[b] || cardTexts[b] != cardTexts[a]) continue;
            done[a] = done[b] = true;
            if (!code.empty()) code += ",";
            code += std::to_string(a + 1) + std::to_string(b + 1);
            break;
        }
    }
    return code;
}

float& Game_8::LimitSeconds() { return controller ? controller->currentGameData.reaction : noLimit; }

// [SECTION] set-up

void Game_8::OnOpen() {
    engine::Node* node = GetNode();
    sprites[0] = engine::SpriteLibrary::LoadOrNull(SPRITE_BACK);
    sprites[1] = engine::SpriteLibrary::LoadOrNull(SPRITE_FRONT);
    cardPanel = node->Find("Panel");
    startButton = node->Find("Button_Start");
    for (int i = 0; i < CARD_COUNT; ++i) {
        cards[std::size_t(i)] = node->Find("Panel/Button_" + std::to_string(i + 1));
        if (auto* button = cards[std::size_t(i)]->GetComponent<engine::Button>())
            button->onClick.AddListener([this, i] { OnCardTapped(i); });
    }
    if (auto* button = startButton->GetComponent<engine::Button>())
        button->onClick.AddListener([this] { OnStartPressed(); });
    startButtonY = startButton->Rect().anchoredPosition.y;

    defaultReaction = std::max(0.f, controller->currentGameData.reaction);
    const auto& recordTexts = controller->currentGameData.texts;
    if (recordTexts && recordTexts->size() >= DEFAULT_TEXTS.size()) texts = *recordTexts;
    else texts.assign(DEFAULT_TEXTS.begin(), DEFAULT_TEXTS.end());
    textIndexs.resize(texts.size());
    std::iota(textIndexs.begin(), textIndexs.end(), 0);
}

// [SECTION] boards

void Game_8::CreateQuestion() {
    GameBase::CreateQuestion();
    question.clear();
    reaction.clear();
    counts.fill(-1);
    count = 0;
    reactionCount = 0;
    currentCardIndex = -1;
    isRunning = false;

    rand.Shuffle(textIndexs);
    const int size = std::clamp(currentCardSize, 2, CARD_COUNT);
    questionTexts.assign(std::size_t(size), "");
    for (int k = 0; k < size / 2; ++k) {
        const std::string& symbol = texts[std::size_t(textIndexs[std::size_t(k) % textIndexs.size()])];
        questionTexts[std::size_t(2 * k)] = questionTexts[std::size_t(2 * k + 1)] = symbol;
    }
    rand.Shuffle(questionTexts);

    auto* actions = Actions();
    for (int i = 0; i < size; ++i) {
        const engine::NodeRef card = cards[std::size_t(i)];
        if (auto* anim = ComponentOf<engine::Animation>(card)) {
            if (actions) actions->StopAnimation(anim, false, "");
            anim->Stop();
            anim->Sample("card_rotation_1", 0);
        }
        if (auto* group = card->GetComponent<engine::OpacityGroup>()) group->alpha = 1;
        ShowFace(i, true);
        SetInteractable(i, false);
    }
    startButton->SetActive(true);
    SetHints(true);
    rememberTime = engine::Time::time();
    question = QuestionCode(questionTexts);
    boardOpen = true;
}

void Game_8::ShowFace(int i, bool front) {
    engine::Node* card = cards[std::size_t(i)].Get();
    if (!card) return;
    if (auto* image = card->GetComponent<engine::Image>()) image->sprite = sprites[front ? 1 : 0];
    if (engine::Node* text = card->FindOrNull("Text"))
        if (auto* t = text->GetComponent<engine::Text>()) t->text = front ? questionTexts[std::size_t(i)] : "";
}

void Game_8::SetInteractable(int i, bool interactable) {
    if (engine::Node* card = cards[std::size_t(i)].Get())
        if (auto* button = card->GetComponent<engine::Button>()) button->interactable = interactable;
}

bool Game_8::IsRemembering() const {
    const engine::Node* n = startButton.Get();
    return n && n->ActiveSelf() && boardOpen;
}

void Game_8::OnStartPressed() {
    if (!IsRunActive() || !IsRemembering()) return;
    PlayClick();
    rememberTime = std::floor((engine::Time::time() - rememberTime) * 1000);
    startButton->SetActive(false);
    ReadyGame();
}

void Game_8::ReadyGame() {
    for (int i = 0; i < int(questionTexts.size()); ++i) CloseCard(i);
    startButton->SetActive(false);
    SetHints(false);
    isRunning = true;
}

void Game_8::SetHints(bool remembering) {
    if (engine::Node* n = GetNode()->FindOrNull("Text_Remember")) n->SetActive(remembering);
    if (engine::Node* n = GetNode()->FindOrNull("Text_Find")) n->SetActive(!remembering);
}

void Game_8::CloseCard(int i) {
    auto* actions = Actions();
    engine::Animation* anim = ComponentOf<engine::Animation>(cards[std::size_t(i)]);
    if (!actions || !anim) {
        ShowFace(i, false);
        SetInteractable(i, true);
        return;
    }
    actions->PlayAnimation(this, anim, "card_rotation_1", [this, i, anim] {
        ShowFace(i, false);
        Actions()->PlayAnimation(this, anim, "card_rotation_2", [this, i] { SetInteractable(i, true); });
    });
}

void Game_8::HideCard(int i) {
    if (auto* actions = Actions())
        actions->PlayAnimation(this, ComponentOf<engine::Animation>(cards[std::size_t(i)]), "card_fadeout");
}

void Game_8::OnCardTapped(int i) {
    if (!isRunning || !IsRunActive()) return;
    PlayClick();
    SetInteractable(i, false);
    auto* actions = Actions();
    engine::Animation* anim = ComponentOf<engine::Animation>(cards[std::size_t(i)]);
    if (!actions || !anim) {
        ShowFace(i, true);
        Answer(i);
        return;
    }
    actions->PlayAnimation(this, anim, "card_rotation_1", [this, i, anim] {
        ShowFace(i, true);
        Actions()->PlayAnimation(this, anim, "card_rotation_2", [this, i] { Answer(i); });
    });
}

// [SECTION] judging

void Game_8::Timeout() {
    // The limit counts from the deal: one that runs out while memorising fails the board too.
    if (IsRemembering()) {
        rememberTime = std::floor((engine::Time::time() - rememberTime) * 1000);
        startButton->SetActive(false);
        isRunning = true;
    }
    Answer(-1);
}

void Game_8::Answer(int card) {
    if (!isRunning || !IsRunActive()) return;
    if (card >= 0) {
        if (currentCardIndex < 0) {
            currentCardIndex = card;
            return;
        }
        if (!reaction.empty()) reaction += ",";
        reaction += std::to_string(currentCardIndex + 1) + std::to_string(card + 1);
        ++reactionCount;
        const int first = currentCardIndex;
        currentCardIndex = -1;
        if (questionTexts[std::size_t(first)] == questionTexts[std::size_t(card)]) {
            if (count < COUNT_FIELDS) counts[std::size_t(count)] = reactionCount;
            ++count;
            if (count * 2 < int(questionTexts.size())) {
                HideCard(first);
                HideCard(card);
                return;
            }
            isRunning = false;
            boardOpen = false;
            lastBoardRight = true;
            Judge(true);
            return;
        }
    }
    FailBoard();
}

void Game_8::FailBoard() {
    currentCardIndex = -1;
    for (int i = 0; i < CARD_COUNT; ++i) SetInteractable(i, false);
    isRunning = false;
    boardOpen = false;
    lastBoardRight = false;
    Judge(false);
}

void Game_8::NextQuestion() {
    if (lastBoardRight) {
        CreateQuestion();
        return;
    }
    if (auto* actions = Actions()) actions->StartDelayProcess(this, WRONG_PAUSE_SECONDS, [this] { CreateQuestion(); });
}

void Game_8::OnPractiseWrong() {
    auto* actions = Actions();
    if (!actions) return;
    actions->StartDelayProcess(this, WRONG_PAUSE_SECONDS, [this] {
        if (CheckPractise(1)) EndPractise();
        else CreateQuestion();
    });
}

void Game_8::GameOver() {
    // Only a board still open is saved (not one judged before the pause to the next); the
    // memorising time is kept once it was measured.
    if (!boardOpen || !controller) return;
    if (IsRemembering()) rememberTime = 0;
    controller->Next(true, false);
}

engine::JsonValue Game_8::CreateHistory() {
    engine::JsonValue record = GameBase::CreateHistory(); // "type" stays empty
    record["remember_ms"] = std::int64_t(rememberTime);
    for (int k = 0; k < COUNT_FIELDS; ++k) record["count_" + std::to_string(k + 1)] = counts[std::size_t(k)];
    return record;
}

// [SECTION] levels and practice

void Game_8::SetLevel(int l) {
    level = std::clamp(l, 0, MAX_LEVEL);
    currentCardSize = CardsOfLevel(level);
    questionTexts.assign(std::size_t(currentCardSize), "");
    for (int i = 0; i < CARD_COUNT; ++i) cards[std::size_t(i)]->SetActive(i < currentCardSize);
    LimitSeconds() = defaultReaction * float(4 + level);
    startButton->Rect().anchoredPosition.y = startButtonY - (level >= 1 ? 50.f : 0.f) - (level >= 2 ? 100.f : 0.f);
    levelValue = currentCardSize / 2;
}

bool Game_8::CheckPractise(int action) {
    if (InExam()) return false;
    if (action == -1) {
        customQustion.assign(PRACTISE_BOARDS, PRACTISE_CARDS);
        currentCardSize = PRACTISE_CARDS;
        questionTexts.assign(std::size_t(currentCardSize), "");
        for (int i = 0; i < CARD_COUNT; ++i) cards[std::size_t(i)]->SetActive(i < currentCardSize);
        LimitSeconds() = 0;
        return false;
    }
    if (!customQustion.empty()) customQustion.pop_front();
    if (!customQustion.empty()) return false;
    LimitSeconds() = defaultReaction;
    GetNode()->SetActive(false);
    return true;
}

ENGINE_REGISTER_COMPONENT(Game_8)
