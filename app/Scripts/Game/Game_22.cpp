#include "Scripts/Game/Game_22.h"

#include "Scripts/Define.h"
#include "Scripts/Game/Game.h"
#include "Scripts/Game/NoGameData.h"
#include "Scripts/Utils/ActionManager.h"
#include "core/Json.h"
#include "gfx/Utf8.h"
#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/Text.h"

#include <algorithm>
#include <numeric>

namespace {

/// Free draws tried before a draw among the characters still free.
constexpr int MAX_REJECTED_DRAWS = 64;

template <class List> bool Contains(const List& list, const std::string& s) {
    return std::find(list.begin(), list.end(), s) != list.end();
}

} // namespace

std::optional<std::array<std::vector<Game_22::WordInfo>, Game_22::GROUP_COUNT>>
Game_22::ParseWords(const std::string& dataJSON) {
    const auto data = engine::ParseJson(dataJSON);
    if (!data || !data->is_array() || data->empty()) return std::nullopt;
    std::array<std::vector<WordInfo>, GROUP_COUNT> lists;
    bool any = false;
    for (std::size_t g = 0; g < lists.size() && g < data->size(); ++g) {
        const engine::JsonValue& group = (*data)[g];
        if (!group.is_object()) continue;
        for (const auto& [word, desc] : group.items()) {
            const std::u32string points = engine::Utf8::Decode(word);
            if (points.size() < SLOT_COUNT || !desc.is_string()) continue;
            WordInfo info{word, {}, desc.get<std::string>()};
            for (int i = 0; i < SLOT_COUNT; ++i)
                engine::Utf8::Append(info.chars[std::size_t(i)], points[std::size_t(i)]);
            lists[g].push_back(std::move(info));
            any = true;
        }
    }
    if (!any) return std::nullopt;
    return lists;
}

int Game_22::ExcludedTipSlot(const std::array<bool, SLOT_COUNT>& empty) {
    int e = 0;
    for (int i = 1; i < SLOT_COUNT; ++i)
        if (empty[std::size_t(i)]) e = e == 0 ? i : 0;
    return e;
}

void Game_22::OnOpen() {
    engine::Node* node = GetNode();
    auto textOf = [](engine::Node* n) { return n ? n->GetComponent<engine::Text>() : nullptr; };
    if (engine::Node* desc = node->FindOrNull("Text_Desc")) descText = desc->GetComponent<engine::Text>();
    for (int i = 0; i < SLOT_COUNT; ++i) {
        engine::Node* b = node->FindOrNull("Button_" + std::to_string(i + 1));
        topTexts[std::size_t(i)] = textOf(b ? b->FindOrNull("Text") : nullptr);
        topButtons[std::size_t(i)] = b ? b->GetComponent<engine::Button>() : nullptr;
        if (topButtons[std::size_t(i)]) topButtons[std::size_t(i)]->onClick.AddListener([this, i] { OnSlotTapped(i); });
    }
    for (int i = 0; i < BOX_COUNT; ++i) {
        engine::Node* b = node->FindOrNull("Panel/Button_" + std::to_string(i + 1));
        boxTexts[std::size_t(i)] = textOf(b ? b->FindOrNull("Text") : nullptr);
        boxButtons[std::size_t(i)] = b ? b->GetComponent<engine::Button>() : nullptr;
        if (boxButtons[std::size_t(i)]) boxButtons[std::size_t(i)]->onClick.AddListener([this, i] { OnBoxTapped(i); });
    }
    if (engine::Node* tip = node->FindOrNull("Button_Tip")) {
        tipButton = tip->GetComponent<engine::Button>();
        if (tipButton) tipButton->onClick.AddListener([this] { OnTipTapped(); });
    }

    auto lists = controller ? ParseWords(controller->currentGameData.dataJSON) : std::nullopt;
    if (!lists) {
        ShowNoGameData(*this);
        return;
    }
    wordLists = std::move(*lists);
    questionIndexList.clear();
    for (int g = 0; g < GROUP_COUNT; ++g)
        for (int p = 0; p < int(wordLists[std::size_t(g)].size()); ++p)
            questionIndexList.push_back(std::to_string(g) + "-" + std::to_string(p));
    rand.Shuffle(questionIndexList);
    currentQuestionIndex = 0;
    boxIndexs.resize(BOX_COUNT);
    std::iota(boxIndexs.begin(), boxIndexs.end(), 0);
}

// [SECTION] questions

void Game_22::CreateQuestion() {
    GameBase::CreateQuestion();
    tips.clear();
    question.clear();
    reaction.clear();
    boxChars.clear();
    userAnswerIndexs.fill(-1);
    answerSameIndexList.clear();
    currentTopIndex = 0;
    SetInteractable(true);
    SetSlotBackgrounds(0);
    if (questionIndexList.empty()) return;

    if (currentQuestionIndex >= int(questionIndexList.size())) currentQuestionIndex = 0;
    const std::string& code = questionIndexList[std::size_t(currentQuestionIndex++)];
    const std::size_t dash = code.find('-');
    typeIndex = std::stoi(code.substr(0, dash));
    current = wordLists[std::size_t(typeIndex)][std::size_t(std::stoi(code.substr(dash + 1)))];

    rand.Shuffle(boxIndexs);
    boxCharacters.fill({});
    placedCharacters.fill({});
    for (int i = 0; i < SLOT_COUNT; ++i) {
        const std::string& c = current.chars[std::size_t(i)];
        answerIndexs[std::size_t(i)] = boxIndexs[std::size_t(i)];
        ShowBox(boxIndexs[std::size_t(i)], c);
        boxChars += c;
        ShowSlot(i, "", 0);
        for (int j = i + 1; j < SLOT_COUNT; ++j)
            if (current.chars[std::size_t(j)] == c) {
                std::array<int, SLOT_COUNT> same{};
                std::copy_n(boxIndexs.begin(), SLOT_COUNT, same.begin());
                std::swap(same[std::size_t(i)], same[std::size_t(j)]);
                answerSameIndexList.push_back(same);
                break;
            }
    }
    FillOtherBoxes();

    if (descText) descText->text = current.desc;
    question = current.word;
    type = typeCodes[std::size_t(typeIndex)];
}

void Game_22::FillOtherBoxes() {
    std::vector<std::string> placed(current.chars.begin(), current.chars.end());
    // Distinct characters not yet on a box: the group's own, then the other groups'.
    auto freeCharacters = [&](int group) {
        std::vector<std::string> out;
        for (const WordInfo& info : wordLists[std::size_t(group)])
            for (const std::string& c : info.chars)
                if (!Contains(placed, c) && !Contains(out, c)) out.push_back(c);
        return out;
    };
    const std::vector<WordInfo>& own = wordLists[std::size_t(typeIndex)];
    for (int k = SLOT_COUNT; k < BOX_COUNT; ++k) {
        std::string pick;
        for (int i = 0; i < MAX_REJECTED_DRAWS && pick.empty(); ++i) {
            const WordInfo& info = own[std::size_t(rand.Range(0, int(own.size())))];
            const std::string& c = info.chars[std::size_t(rand.Range(0, SLOT_COUNT))];
            if (!Contains(placed, c)) pick = c;
        }
        for (int step = 0; step < GROUP_COUNT && pick.empty(); ++step) {
            const std::vector<std::string> left = freeCharacters((typeIndex + step) % GROUP_COUNT);
            if (!left.empty()) pick = left[std::size_t(rand.Range(0, int(left.size())))];
        }
        ShowBox(boxIndexs[std::size_t(k)], pick); // empty only when the whole data is used up
        placed.push_back(pick);
        boxChars += pick;
    }
}

engine::JsonValue Game_22::CreateHistory() {
    engine::JsonValue record = GameBase::CreateHistory();
    record.erase("reaction"); // this game records no reaction
    record["param_1"] = tips.empty() ? std::string("0") : tips;
    return record;
}

// [SECTION] boxes and slots

void Game_22::ShowBox(int box, const std::string& character) {
    boxCharacters[std::size_t(box)] = character;
    if (!character.empty()) placedCharacters[std::size_t(box)] = character;
    if (auto* t = boxTexts[std::size_t(box)]) t->text = character;
}

void Game_22::ShowSlot(int slot, const std::string& character, int colorIndex) {
    if (auto* t = topTexts[std::size_t(slot)]) {
        t->text = character;
        t->color = colors[std::size_t(colorIndex)];
    }
}

bool Game_22::IsSlotFromTip(int slot) const {
    auto* t = topTexts[std::size_t(slot)];
    return t && t->color == colors[1];
}

int Game_22::FirstEmptySlot() const {
    for (int i = 0; i < SLOT_COUNT; ++i)
        if (userAnswerIndexs[std::size_t(i)] < 0) return i;
    return -1;
}

void Game_22::MoveBoxToSlot(int box, int slot) {
    const std::string c = boxCharacters[std::size_t(box)];
    ShowBox(box, "");
    userAnswerIndexs[std::size_t(slot)] = box;
    ShowSlot(slot, c, IsSlotFromTip(slot) ? 1 : 0);
}

void Game_22::GiveBack(int slot) {
    const int box = userAnswerIndexs[std::size_t(slot)];
    if (box < 0) return;
    ShowBox(box, placedCharacters[std::size_t(box)]);
    userAnswerIndexs[std::size_t(slot)] = -1;
    ShowSlot(slot, "", 0);
}

bool Game_22::IsRight() const {
    // The characters in order: equal characters count the same whichever box they came from.
    for (int i = 0; i < SLOT_COUNT; ++i) {
        const int box = userAnswerIndexs[std::size_t(i)];
        if (box < 0 || placedCharacters[std::size_t(box)] != current.chars[std::size_t(i)]) return false;
    }
    return true;
}

void Game_22::OnBoxTapped(int box) {
    if (!IsRunActive() || box < 0 || box >= BOX_COUNT) return;
    if (boxCharacters[std::size_t(box)].empty() || currentTopIndex == -1) return;
    PlayClick();
    Answer(box);
}

void Game_22::OnSlotTapped(int slot) {
    if (!IsRunActive() || slot < 0 || slot >= SLOT_COUNT || question.empty()) return;
    if (userAnswerIndexs[std::size_t(slot)] < 0 || IsSlotFromTip(slot)) return;
    PlayClick();
    GiveBack(slot);
    currentTopIndex = FirstEmptySlot();
}

void Game_22::Answer(int index) {
    if (!IsRunActive() || question.empty()) return;
    if (index >= 0) {
        if (currentTopIndex < 0 || boxCharacters[std::size_t(index)].empty()) return;
        MoveBoxToSlot(index, currentTopIndex);
        currentTopIndex = FirstEmptySlot();
        if (currentTopIndex >= 0) return;
    }
    currentTopIndex = -1;
    if (!IsRight()) {
        if (controller) controller->Wrong(true);
        return;
    }
    if (controller) controller->Right(true);
    SaveQuestion();
    question.clear();
    reaction.clear();
    SetInteractable(false);
    SetSlotBackgrounds(1);
    if (auto* actions = Actions()) actions->StartDelayProcess(this, NEXT_SECONDS, [this] { CreateQuestion(); });
}

void Game_22::OnTipTapped() {
    if (!IsRunActive() || question.empty() || int(tips.size()) >= MAX_TIPS) return;
    PlayClick();
    for (int i = 0; i < SLOT_COUNT; ++i) {
        const int box = userAnswerIndexs[std::size_t(i)];
        if (box >= 0 && placedCharacters[std::size_t(box)] != current.chars[std::size_t(i)]) GiveBack(i);
    }
    int slot = 0;
    if (!tips.empty()) {
        std::array<bool, SLOT_COUNT> empty{};
        for (int i = 0; i < SLOT_COUNT; ++i) empty[std::size_t(i)] = userAnswerIndexs[std::size_t(i)] < 0;
        const int excluded = ExcludedTipSlot(empty);
        do slot = rand.Range(1, SLOT_COUNT);
        while (slot == excluded);
    }
    ShowSlot(slot, topTexts[std::size_t(slot)] ? topTexts[std::size_t(slot)]->text : "", 1);
    if (userAnswerIndexs[std::size_t(slot)] < 0) {
        // The slot's right box, or the box of an equal character when that one fills another slot.
        int box = answerIndexs[std::size_t(slot)];
        if (boxCharacters[std::size_t(box)].empty())
            for (int b = 0; b < BOX_COUNT; ++b)
                if (boxCharacters[std::size_t(b)] == current.chars[std::size_t(slot)]) box = b;
        MoveBoxToSlot(box, slot);
    }
    tips += std::to_string(slot + 1);
    if (int(tips.size()) >= MAX_TIPS && tipButton) tipButton->SetInteractable(false);
    currentTopIndex = FirstEmptySlot();
    if (currentTopIndex < 0) Answer(-1);
}

void Game_22::SetInteractable(bool interactable) {
    if (tipButton) tipButton->SetInteractable(interactable);
    for (engine::Button* b : topButtons)
        if (b) b->SetInteractable(interactable);
    for (engine::Button* b : boxButtons)
        if (b) b->SetInteractable(interactable);
}

void Game_22::SetSlotBackgrounds(int colorIndex) {
    for (engine::Button* b : topButtons)
        if (b)
            if (auto* image = b->GetNode()->GetComponent<engine::Image>())
                image->color = bgColors[std::size_t(colorIndex)];
}

void Game_22::GameOver() {
    if (!question.empty() && controller) controller->Next(true, false);
}

ENGINE_REGISTER_COMPONENT(Game_22)
