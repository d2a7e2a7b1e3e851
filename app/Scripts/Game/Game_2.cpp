#include "Scripts/Game/Game_2.h"

#include "Scripts/Define.h"
#include "Scripts/Game/Game.h"
#include "core/Log.h"
#include "core/JsonColor.h"
#include "platform/Settings.h"
#include "ui/Button.h"
#include "ui/Graphic.h"
#include "ui/LayoutRebuilder.h"
#include "ui/Text.h"

#include <algorithm>

namespace {

template <class T> T* ComponentOf(engine::NodeRef ref) {
    engine::Node* n = ref.Get();
    return n ? n->GetComponent<T>() : nullptr;
}

void SetActive(engine::NodeRef ref, bool active) {
    if (engine::Node* n = ref.Get()) n->SetActive(active);
}

void SetColor(engine::NodeRef ref, engine::Color color) {
    if (auto* g = ComponentOf<engine::Graphic>(ref)) g->color = color;
}

/// Dark text for words on light tiles (the design's text colour).
constexpr engine::Color DARK_WORD = {0x2B / 255.f, 0x2F / 255.f, 0x3A / 255.f, 1.f};
/// Tiles at or above this relative luminance take the dark word.
constexpr float LIGHT_TILE_LUMINANCE = 0.65f;

} // namespace

Game_2::Game_2() {
    hasPractise = true;
    levelRule = LevelRule::Window;
}

float& Game_2::LimitSeconds() { return controller ? controller->currentGameData.reaction : noLimit; }

// [SECTION] set-up

std::vector<Game_2::ColorInfo> Game_2::BuildColorTable(const std::optional<std::vector<std::string>>& colors,
                                                       const std::optional<std::vector<std::string>>& texts,
                                                       const std::string& language) {
    const bool ownColors = colors && colors->size() >= std::size_t(COLOR_COUNT);
    const bool ownTexts = texts && texts->size() >= std::size_t(2 * COLOR_COUNT);
    const std::size_t wordOffset = language == "Chinese" ? 0 : std::size_t(COLOR_COUNT);
    std::vector<ColorInfo> table;
    for (std::size_t i = 0; i < std::size_t(COLOR_COUNT); ++i) {
        ColorInfo info;
        info.text = ownTexts ? (*texts)[wordOffset + i] : DEFAULT_TEXTS[wordOffset + i];
        info.hex = ownColors ? (*colors)[i] : DEFAULT_HEX[i];
        std::optional<engine::Color> parsed = engine::ParseColor(std::string_view(info.hex));
        if (!parsed) {
            // One unreadable colour would leave a card without its colour: that entry falls back.
            engine::Log::Warning("[Game_2] Colour '" + info.hex + "' does not parse; the default is used");
            info.hex = DEFAULT_HEX[i];
            parsed = engine::ParseColor(std::string_view(info.hex));
        }
        info.color = parsed.value_or(engine::Color::White());
        info.textCode = info.colorCode = CODES[i];
        table.push_back(std::move(info));
    }
    return table;
}

engine::Color Game_2::WordColorOn(engine::Color tile) {
    const float luminance = 0.2126f * tile.r + 0.7152f * tile.g + 0.0722f * tile.b;
    return luminance >= LIGHT_TILE_LUMINANCE ? DARK_WORD : engine::Color::White();
}

void Game_2::OnOpen() {
    engine::Node* node = GetNode();
    panel = node->Find("Panel");
    for (int r = 0; r < 2; ++r) rows[r] = node->Find("Panel/Panel_" + std::to_string(r + 1));
    for (int i = 0; i < CARD_COUNT; ++i) {
        const std::string path = "Panel/Panel_" + std::to_string(i / 2 + 1) + "/Button_" + std::to_string(i + 1);
        engine::Node* card = node->Find(path);
        cards[std::size_t(i)] = card;
        cardBorders[std::size_t(i)] = card;
        if (!card) continue;
        cardTexts[std::size_t(i)] = card->Find("Text");
        cardImages[std::size_t(i)] = card->Find("Image");
        cardTips[std::size_t(i)] = card->Find("Image_Back");
        SetActive(cardTips[std::size_t(i)], false);
        BindAnswerButton(card->GetComponent<engine::Button>(), [this, i] { Answer(i); });
    }
    nextButton = node->Find("Button_Next");
    SetActive(nextButton, false);
    if (auto* button = ComponentOf<engine::Button>(nextButton)) button->onClick.AddListener([this] { OnNext(); });

    defaultReaction = controller->currentGameData.reaction;
    const std::string language = engine::Settings::Current().GetString(Define::PP_Language, "Chinese");
    colorInfos = BuildColorTable(controller->currentGameData.colors, controller->currentGameData.texts, language);
    if (language != "Chinese")
        for (const engine::NodeRef& text : cardTexts)
            if (auto* t = ComponentOf<engine::Text>(text)) t->fontSize = LATIN_FONT_SIZE;
}

// [SECTION] questions

void Game_2::ShowCards(int count) {
    for (int i = 0; i < count && i < CARD_COUNT; ++i) SetActive(cards[std::size_t(i)], true);
    if (count > 2) SetActive(rows[1], true);
    if (engine::Node* p = panel.Get()) engine::LayoutRebuilder::ForceRebuild(p);
}

void Game_2::ShowCard(int card, const ColorInfo& info) {
    const std::size_t i = std::size_t(card);
    SetColor(cardImages[i], info.color);
    SetColor(cardBorders[i], info.color);
    if (auto* t = ComponentOf<engine::Text>(cardTexts[i])) {
        t->text = info.text;
        t->color = WordColorOn(info.color);
    }
    cardCodes[i] = info.textCode;
}

void Game_2::CreateQuestion() {
    GameBase::CreateQuestion();
    reaction.clear();
    if (customQustion) {
        const std::vector<ColorInfo> practise = std::move(*customQustion);
        customQustion.reset();
        for (int i = 0; i < currentCardSize && i < int(practise.size()); ++i) ShowCard(i, practise[std::size_t(i)]);
        answerColorInfo = practise[std::size_t(answerIndex)];
        type = answerColorInfo.colorCode;
        question = answerColorInfo.textCode;
        return;
    }

    const int size = int(colorInfos.size());
    if (size < 3) return;
    answerIndex = rand.Range(0, currentCardSize);
    const int w = rand.Range(0, size);
    int c = rand.Range(0, size);
    while (c == w) c = rand.Range(0, size);
    const ColorInfo& word = colorInfos[std::size_t(w)];
    const ColorInfo& tile = colorInfos[std::size_t(c)];
    answerColorInfo = tile;
    answerColorInfo.text = word.text;
    answerColorInfo.textCode = word.textCode;

    questionColorList.clear();
    for (int k = 0; k < size; ++k)
        if (k != w && k != c) questionColorList.push_back(colorInfos[std::size_t(k)]);
    for (int i = 0; i < currentCardSize; ++i) {
        if (i == answerIndex) {
            ShowCard(i, answerColorInfo);
            continue;
        }
        if (questionColorList.empty()) break;
        const int pick = rand.Range(0, int(questionColorList.size()));
        ShowCard(i, questionColorList[std::size_t(pick)]);
        questionColorList.erase(questionColorList.begin() + pick);
    }
    type = tile.colorCode;
    question = word.textCode;
}

// [SECTION] judging

void Game_2::Answer(int card) {
    if (!IsRunActive()) return;
    if (card >= currentCardSize) return;
    if (card >= 0) reaction += cardCodes[std::size_t(card)];
    Judge(card == answerIndex);
}

void Game_2::Timeout() { Answer(-1); }

void Game_2::SetCardsInteractable(bool interactable) {
    for (const engine::NodeRef& card : cards)
        if (auto* button = ComponentOf<engine::Button>(card)) button->interactable = interactable;
}

void Game_2::OnPractiseWrong() {
    SetActive(cardTips[std::size_t(answerIndex)], true);
    SetCardsInteractable(false);
    SetActive(nextButton, true);
}

void Game_2::OnNext() {
    if (!IsRunActive() || InExam()) return;
    PlayClick();
    for (const engine::NodeRef& tip : cardTips) SetActive(tip, false);
    SetCardsInteractable(true);
    SetActive(nextButton, false);
    if (CheckPractise()) EndPractise();
    else CreateQuestion();
}

void Game_2::GameOver() {
    if (controller) controller->Next(true, controller->GetReactionCount() > 0);
}

// [SECTION] levels and practice

bool Game_2::CheckPractise() {
    if (InExam()) return false;
    const int step = level++;
    const auto entry = [this](int word, int color) {
        ColorInfo info = colorInfos[std::size_t(color)];
        info.text = colorInfos[std::size_t(word)].text;
        info.textCode = colorInfos[std::size_t(word)].textCode;
        return info;
    };
    switch (step) {
        case 0:
            currentCardSize = 2;
            answerIndex = 1;
            customQustion = std::vector<ColorInfo>{entry(0, 0), entry(2, 3)};
            ShowCards(2);
            return false;
        case 1:
            currentCardSize = 3;
            answerIndex = 1;
            customQustion = std::vector<ColorInfo>{entry(2, 2), entry(3, 1), entry(0, 0)};
            ShowCards(3);
            return false;
        default: GetNode()->SetActive(false); return true;
    }
}

void Game_2::CheckLevel() { ApplyLevelRule(); }

void Game_2::SetLevel(int l) {
    l = std::clamp(l, 0, MAX_LEVEL);
    currentCardSize = l + 2;
    SetActive(rows[0], true);
    SetActive(rows[1], l > 0);
    ShowCards(currentCardSize);
    LimitSeconds() = defaultReaction * float(currentCardSize + 1);
    level = l;
    levelValue = currentCardSize;
}

ENGINE_REGISTER_COMPONENT(Game_2)
