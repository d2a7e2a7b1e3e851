#include "Scripts/Game/Game_14.h"

#include "Scripts/Define.h"
#include "Scripts/Game/Game.h"
#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/Text.h"

Game_14::Game_14() {
    keepsQuestionOpen = true; // a wrong attempt keeps the board
    levelRule = LevelRule::Count;
}

void Game_14::OnOpen() {
    for (int i = 0; i < CARD_COUNT; ++i) {
        engine::Node* card = GetNode()->FindOrNull("Panel/Button_" + std::to_string(i + 1));
        if (!card) continue;
        cards[std::size_t(i)] = card->GetComponent<engine::Button>();
        cardImages[std::size_t(i)] = card->GetComponent<engine::Image>();
        if (engine::Node* text = card->FindOrNull("Text"))
            cardTexts[std::size_t(i)] = text->GetComponent<engine::Text>();
        if (auto* button = cards[std::size_t(i)]) button->onClick.AddListener([this, i] { OnCardTapped(i); });
    }
    levelCondition = controller->currentGameData.level;
    SetLevel(0);
}

void Game_14::SetLevel(int l) {
    level = l;
    currentCardSize = l == 0 ? 6 : 9;
    levelValue = l == 0 ? 23 : 33;
    for (int i = 6; i < CARD_COUNT; ++i)
        if (engine::Button* card = cards[std::size_t(i)]) card->GetNode()->SetActive(currentCardSize == 9);
}

void Game_14::SetCardColor(int index, int color) {
    if (engine::Image* image = cardImages[std::size_t(index)]) image->color = colors[std::size_t(color)];
}

// [SECTION] a board

void Game_14::CreateQuestion() {
    GameBase::CreateQuestion();
    question.clear();
    reaction = "*";
    currentCardIndex = -1;
    // All digits differ but the last two cards', then the cards are shuffled.
    rand.Shuffle(textIndexs);
    const int n = currentCardSize;
    questionTexts.assign(std::size_t(n), "");
    for (int c = 0; c < n - 1; ++c) questionTexts[std::size_t(c)] = texts[std::size_t(textIndexs[std::size_t(c)])];
    questionTexts[std::size_t(n - 1)] = questionTexts[std::size_t(n - 2)];
    rand.Shuffle(questionTexts);
    for (int c = 0; c < n; ++c) {
        SetCardColor(c, 0);
        if (engine::Text* text = cardTexts[std::size_t(c)]) text->text = questionTexts[std::size_t(c)];
        if (engine::Button* card = cards[std::size_t(c)]) card->SetInteractable(true);
    }
    for (int j = 0; j < n && question.empty(); ++j)
        for (int k = j + 1; k < n; ++k)
            if (questionTexts[std::size_t(j)] == questionTexts[std::size_t(k)]) {
                question = std::to_string(j + 1) + std::to_string(k + 1);
                break;
            }
}

void Game_14::OnCardTapped(int index) {
    if (!IsRunActive()) return;
    PlayClick();
    if (engine::Button* card = cards[std::size_t(index)]) card->SetInteractable(false);
    Answer(index);
}

void Game_14::Answer(int index) {
    if (!IsRunActive() || index < 0 || index >= currentCardSize) return;
    if (currentCardIndex < 0) {
        currentCardIndex = index;
        SetCardColor(index, 1);
        return;
    }
    const int first = currentCardIndex;
    currentCardIndex = -1;
    if (reaction == "*") reaction.clear();
    else if (!reaction.empty()) reaction += ",";
    reaction += std::to_string(first + 1) + std::to_string(index + 1);
    for (int c : {first, index}) {
        SetCardColor(c, 0);
        if (engine::Button* card = cards[std::size_t(c)]) card->SetInteractable(true);
    }
    Judge(questionTexts[std::size_t(first)] == questionTexts[std::size_t(index)]);
}

void Game_14::GameOver() {
    // A board with only wrong attempts is not saved.
    if (controller && controller->GetReactionCount() == 0) controller->Next(true, false);
}

ENGINE_REGISTER_COMPONENT(Game_14)
