#include "Scripts/Game/Game_21.h"

#include "Scripts/Define.h"
#include "Scripts/Game/Game.h"
#include "Scripts/Game/NoGameData.h"
#include "Scripts/Utils/ActionManager.h"
#include "Scripts/Utils/NodeRefs.h"
#include "anim/Animation.h"
#include "core/Json.h"
#include "gfx/SpriteLibrary.h"
#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/Text.h"

#include <algorithm>

namespace {

constexpr const char* BUBBLE_CLIP = "bubble";
/// Free draws tried before falling back to a draw among the candidates that fit.
constexpr int MAX_REJECTED_DRAWS = 64;

bool Contains(const std::vector<std::string>& list, const std::string& s) {
    return std::find(list.begin(), list.end(), s) != list.end();
}

std::string PairCode(int entry, int word) { return std::to_string(entry) + "-" + std::to_string(word); }

} // namespace

std::optional<std::vector<Game_21::WordInfo>> Game_21::ParseWords(const std::string& dataJSON) {
    const auto data = engine::ParseJson(dataJSON);
    if (!data || !data->is_object()) return std::nullopt;
    std::vector<WordInfo> list;
    for (const auto& [key, value] : data->items()) {
        if (key.empty() || !value.is_array()) continue;
        WordInfo info{key, {}};
        for (const auto& w : value)
            if (w.is_string() && !w.get<std::string>().empty()) info.words.push_back(w.get<std::string>());
        if (!info.words.empty()) list.push_back(std::move(info));
    }
    if (int(list.size()) < MIN_ENTRIES) return std::nullopt;
    return list;
}

void Game_21::OnOpen() {
    engine::Node* node = GetNode();
    for (std::size_t i = 0; i < sprites.size(); ++i) sprites[i] = engine::SpriteLibrary::LoadOrNull(SPRITE_PATHS[i]);
    for (int i = 0; i < 2; ++i) {
        const std::string n = std::to_string(i + 1);
        texts[std::size_t(i)] = node->FindOrNull("Text_" + n);
        engine::Node* bg = node->FindOrNull("Image_Top_" + n);
        textBGImages[std::size_t(i)] = bg;
        textQMarks[std::size_t(i)] = bg ? bg->FindOrNull("Image") : nullptr;
    }
    for (int i = 0; i < BUBBLE_COUNT; ++i) {
        const auto at = std::size_t(i);
        engine::Node* panel = node->FindOrNull("Panel_" + std::to_string(i + 1));
        bubbles[at] = panel;
        engine::Node* bubble = panel ? panel->FindOrNull("Button") : nullptr;
        bubbleImages[at] = bubble;
        bubbleTexts[at] = bubble ? bubble->FindOrNull("Text") : nullptr;
        bubbleAnims[at] = bubble ? bubble->GetComponent<engine::Animation>() : nullptr;
        bubbleButtons[at] = bubble ? bubble->GetComponent<engine::Button>() : nullptr;
        if (bubbleButtons[at])
            bubbleButtons[at]->onClick.AddListener([this, i] {
                if (!IsRunActive()) return;
                PlayClick();
                Answer(i);
            });
    }
    if (engine::Node* first = bubbles[0].Get()) xRange[0] = int(first->Rect().anchoredPosition.x);
    if (engine::Node* last = bubbles[BUBBLE_COUNT - 1].Get()) xRange[1] = int(last->Rect().anchoredPosition.x);

    auto words = controller ? ParseWords(controller->currentGameData.dataJSON) : std::nullopt;
    if (!words) {
        ShowNoGameData(*this);
        return;
    }
    wordList = std::move(*words); // the run's start asks the first question
}

// [SECTION] questions

std::vector<std::string> Game_21::WrongCandidates(int entry, int word) const {
    const WordInfo& k = wordList[std::size_t(entry)];
    const std::string& shown = k.words[std::size_t(word)];
    std::vector<std::string> out;
    for (int e = 0; e < int(wordList.size()); ++e) {
        if (e == entry) continue;
        const WordInfo& other = wordList[std::size_t(e)];
        if (topIndex == 1) {
            for (const std::string& w : other.words)
                if (!Contains(k.words, w) && !Contains(out, w)) out.push_back(w);
        } else if (!Contains(other.words, shown) && other.key != k.key && !Contains(out, other.key)) {
            out.push_back(other.key);
        }
    }
    return out;
}

bool Game_21::DrawPair(int& entry, int& word) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        std::vector<std::pair<int, int>> open;
        bool any = false;
        for (int e = 0; e < int(wordList.size()); ++e)
            for (int w = 0; w < int(wordList[std::size_t(e)].words.size()); ++w) {
                if (WrongCandidates(e, w).size() < BUBBLE_COUNT - 1) continue;
                any = true;
                if (!Contains(questionHistoryList, PairCode(e, w))) open.emplace_back(e, w);
            }
        if (!open.empty()) {
            for (int i = 0; i < MAX_REJECTED_DRAWS; ++i) {
                entry = rand.Range(0, int(wordList.size()));
                word = rand.Range(0, int(wordList[std::size_t(entry)].words.size()));
                if (std::find(open.begin(), open.end(), std::pair{entry, word}) != open.end()) return true;
            }
            std::tie(entry, word) = open[std::size_t(rand.Range(0, int(open.size())))];
            return true;
        }
        if (any) questionHistoryList.clear(); // every pair asked: start over
        else topIndex = 1 - topIndex;         // no pair has two wrong bubbles this way round
    }
    return false;
}

void Game_21::CreateQuestion() {
    GameBase::CreateQuestion();
    question.clear();
    reaction.clear();
    SetBubblesInteractable(true);
    topIndex = rand.Range(0, 2);
    answerIndex = rand.Range(0, BUBBLE_COUNT);
    int entry = 0, word = 0;
    if (!DrawPair(entry, word)) {
        ShowNoGameData(*this);
        return;
    }
    questionHistoryList.push_back(PairCode(entry, word));
    const WordInfo& k = wordList[std::size_t(entry)];
    const std::vector<std::string> candidates = WrongCandidates(entry, word);

    bubbleWords.fill({});
    bubbleWords[std::size_t(answerIndex)] = topIndex == 1 ? k.words[std::size_t(word)] : k.key;
    for (int b = 0; b < BUBBLE_COUNT; ++b) {
        if (b == answerIndex) continue;
        auto onBubble = [&](const std::string& s) {
            return std::find(bubbleWords.begin(), bubbleWords.end(), s) != bubbleWords.end();
        };
        std::string pick;
        for (int i = 0; i < MAX_REJECTED_DRAWS && pick.empty(); ++i) {
            int other = rand.Range(0, int(wordList.size()));
            if (other == entry) continue;
            const WordInfo& o = wordList[std::size_t(other)];
            std::string s = topIndex == 1 ? o.words[std::size_t(rand.Range(0, int(o.words.size())))] : o.key;
            if (Contains(candidates, s) && !onBubble(s)) pick = std::move(s);
        }
        if (pick.empty()) {
            std::vector<std::string> left;
            for (const std::string& s : candidates)
                if (!onBubble(s)) left.push_back(s);
            pick = left[std::size_t(rand.Range(0, int(left.size())))]; // DrawPair made sure of two
        }
        bubbleWords[std::size_t(b)] = std::move(pick);
    }

    const engine::Color white = engine::Color::White();
    if (topIndex == 1) {
        question = k.key;
        SetSlot(0, question, white, false, false);
        SetSlot(1, "", white, true, true);
    } else {
        question = k.words[std::size_t(word)];
        SetSlot(0, "", white, true, true);
        SetSlot(1, question, white, false, false);
    }

    for (int b = 0; b < BUBBLE_COUNT; ++b) {
        const auto at = std::size_t(b);
        if (auto* t = ComponentOf<engine::Text>(bubbleTexts[at])) t->text = bubbleWords[at];
        if (engine::Node* panel = bubbles[at].Get())
            panel->Rect().anchoredPosition.x =
                float(xRange[0] < xRange[1] ? rand.Range(xRange[0], xRange[1]) : xRange[0]);
        if (auto* image = ComponentOf<engine::Image>(bubbleImages[at])) image->sprite = sprites[std::size_t(topIndex)];
        engine::Node* bubble = bubbleImages[at].Get();
        engine::Animation* anim = bubbleAnims[at];
        if (!bubble) continue;
        // Back to the bubble's origin: the clip's offset undone, then the node placed at 0.
        if (anim) {
            anim->Stop();
            anim->Sample(BUBBLE_CLIP, 1e6f);
        }
        bubble->Rect().anchoredPosition = {0, 0};
        bubble->SetActive(false); // hidden until it floats up
        const float delay = float(rand.Range(0, 10)) / 10.f;
        if (auto* actions = Actions())
            actions->StartDelayProcess(this, delay, [this, at] {
                engine::Node* n = bubbleImages[at].Get();
                if (!n) return;
                n->SetActive(true);
                if (auto* a = Actions()) a->PlayAnimation(this, bubbleAnims[at], BUBBLE_CLIP);
            });
    }
    type = typeCodes[std::size_t(topIndex)];
}

void Game_21::SetSlot(int slot, const std::string& word, engine::Color color, bool background, bool questionMark) {
    const auto at = std::size_t(slot);
    if (auto* t = ComponentOf<engine::Text>(texts[at])) {
        t->text = word;
        t->color = color;
    }
    if (engine::Node* bg = textBGImages[at].Get()) bg->SetActive(background);
    if (engine::Node* mark = textQMarks[at].Get()) mark->SetActive(questionMark);
}

void Game_21::SetBubblesInteractable(bool interactable) {
    for (engine::Button* b : bubbleButtons)
        if (b) b->SetInteractable(interactable);
}

// [SECTION] answers

void Game_21::Answer(int index) {
    if (!IsRunActive() || index < 0 || index >= BUBBLE_COUNT || question.empty()) return;
    const std::string& word = bubbleWords[std::size_t(index)];
    if (!reaction.empty()) reaction += ",";
    reaction += word;
    const int slot = AskedSlot();
    if (index != answerIndex) {
        if (controller) controller->Wrong(true);
        SetSlot(slot, word, colors[1], true, false);
        return;
    }
    if (controller) controller->Right(true);
    SaveQuestion();
    SetBubblesInteractable(false);
    SetSlot(slot, word, colors[0], true, false);
    if (auto* actions = Actions()) actions->StartDelayProcess(this, NEXT_SECONDS, [this] { CreateQuestion(); });
}

void Game_21::GameOver() {
    if (reaction.empty() && controller) controller->Next(true, false);
}

ENGINE_REGISTER_COMPONENT(Game_21)
