/*
 * Runs a recall game in which cards light up one by one and must then be tapped back.
 * CreateQuestion draws the sequence into `answerIndexQ`, Present schedules the lights, and
 * EndPresentation opens the board and starts the question. Taps and timeouts both end in Answer,
 * which uses up the queue and hands the finished sequence to JudgeSequence. Taps count only while
 * `isStart` is true, so whatever hides or replays the board clears it first. CheckLevel reads the
 * front of `questionQ` as the coming question, which works because CreateQuestion has already
 * removed the current one.
 */
#include "Scripts/Game/Game_25.h"

#include "Scripts/Define.h"
#include "Scripts/Game/ExtraSettings.h"
#include "Scripts/Game/Game.h"
#include "Scripts/Game/LevelUpBanner.h"
#include "Scripts/Utils/Lang.h"
#include "Scripts/Utils/ActionManager.h"
#include "Scripts/Utils/SystemManager.h"
#include "anim/Animation.h"
#include "core/Log.h"
#include "ui/Button.h"
#include "ui/Graphic.h"
#include "ui/Text.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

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

Game_25::Game_25() {
    hasPractise = true;
    // Too few right sequences in the threshold window end the run.
    thresholdAnswer = true;
}

// A string without "{0}" comes back unchanged; otherwise the first placeholder is replaced, so 4
// cards put "4" in its place.
std::string Game_25::LevelText(int cards) {
    std::string text = Lang::getString(TEXT_LEVEL_CARDS);
    const std::size_t at = text.find("{0}");
    if (at != std::string::npos) text.replace(at, 3, std::to_string(cards));
    return text;
}

std::deque<Game_25::Question> Game_25::Plan() {
    std::deque<Question> plan;
    // Seven blocks of five give 35 entries; CheckLevel compares their `levelIndex` with the
    // current level to find a block's end.
    for (int block = 0; block < BLOCKS; ++block)
        for (int i = 0; i < QUESTIONS_PER_BLOCK; ++i) plan.push_back({.level = {}, .levelIndex = block});
    return plan;
}

// Returns a reference so that callers can save and overwrite the limit; without a controller the
// member stands in, and they need no null check.
float& Game_25::LimitSeconds() { return controller ? controller->currentGameData.reaction : noLimit; }

// [SECTION] set-up

void Game_25::OnOpen() {
    engine::Node* node = GetNode();
    panel = node->Find("Panel");
    for (int i = 0; i < CARD_COUNT; ++i) {
        cards[std::size_t(i)] = node->Find("Panel/Button_" + std::to_string(i + 1));
        if (auto* button = ButtonOf(cards[std::size_t(i)])) button->onClick.AddListener([this, i] { OnCardTapped(i); });
    }

    intervalSeconds = ExtraSettings::Of(controller->currentGameData).PositiveNumber("interval", 0) / 1000;
    // Kept apart because SetLevel and Announce overwrite the live limit; each exam level computes
    // its own from this base.
    defaultReaction = std::max(0.f, controller->currentGameData.reaction);
    colors[0] = {1, 1, 1, 0};

    questionQ = Plan();
    // A permutation of 0 to 8 whose first `currentCardSize` entries form the sequence, so no card
    // occurs in it twice.
    indexs.resize(CARD_COUNT);
    std::iota(indexs.begin(), indexs.end(), 0);
    if (LevelUpBanner* banner = Banner()) levelUpSeconds = banner->levelUpSeconds;
}

void Game_25::OnCardTapped(int index) {
    if (!isStart || !IsRunActive()) return;
    PlayClick();
    const engine::NodeRef card = cards[std::size_t(index)];
    if (auto* button = ButtonOf(card)) button->interactable = false;
    // The tapped card flashes as the sequence's did: the player sees the tap, not the sequence.
    if (engine::Node* n = card.Get())
        if (auto* g = n->GetComponent<engine::Graphic>()) g->color = colors[0];
    if (auto* actions = Actions()) actions->PlayAnimation(this, AnimationOf(card), CARD_CLIP);
    Answer(index);
}

// [SECTION] run

void Game_25::SetCardsInteractable(bool interactable, bool onlyExpected) {
    for (int i = 0; i < CARD_COUNT; ++i) {
        // With `onlyExpected`, cards outside the queue stay locked, so a wrong tap is a sequence
        // card tapped out of turn.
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
    auto* actions = Actions();
    for (const engine::NodeRef& card : cards) {
        if (auto* anim = AnimationOf(card)) {
            if (actions) actions->StopAnimation(anim, false, "");
            anim->Stop();
        }
        if (engine::Node* n = card.Get())
            if (auto* g = n->GetComponent<engine::Graphic>()) g->color = {0, 0, 0, 0};
    }

    const int size = std::clamp(currentCardSize, 1, CARD_COUNT);
    // A practice retry (counter above 0) shows the same sequence again, since `indexs` is left
    // unshuffled.
    const bool keep = !InExam() && !customQustion.empty() && customQustion[0] > 0;
    if (InExam() && !questionQ.empty()) questionQ.pop_front();
    if (!keep) {
        auto code = [&] {
            std::string text;
            for (int k = 0; k < size; ++k) text += std::to_string(indexs[std::size_t(k)]);
            return text;
        };
        // Shuffles until the leading cards differ from the previous sequence: with three cards, 4,
        // 0, 7 gives "407", and drawing "407" again is refused.
        do rand.Shuffle(indexs);
        while (code() == lastQuestion);
        lastQuestion = code();
    }

    answerIndexQ.clear();
    for (int k = 0; k < size; ++k) {
        const int c = indexs[std::size_t(k)];
        answerIndexQ.push_back(c);
        // Stored 1-based like `reaction`, so cards 4, 0, 7 read "518" and the two strings can be
        // compared.
        question += std::to_string(c + 1);
    }
    // During an announcement the sequence is shown once, after it.
    if (!Banner() || !Banner()->IsShowing()) Present(false, 0);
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
        // Only the last card carries the callback, so the board opens once per presentation.
        if (k == size - 1)
            done = [this, restoreReaction, keptReaction] { EndPresentation(restoreReaction, keptReaction); };
        // Without an interval, three cards start at 0.7, 1.4 and 2.1 s.
        const float delay = intervalSeconds + float(k + 1) * CARD_STEP_SECONDS;
        if (actions) actions->DelayPlayAnimation(this, delay, AnimationOf(card), CARD_CLIP, done);
    }
    // With nothing scheduled no callback would come, and the question would never start.
    if (!actions || size == 0) EndPresentation(restoreReaction, keptReaction);
}

void Game_25::EndPresentation(bool restoreReaction, float keptReaction) {
    if (!IsRunActive()) return;
    SetCardsInteractable(true, true);
    isStart = true;
    // Must precede StartQuestion, or the question would start with the zero limit Announce left
    // behind.
    if (restoreReaction) LimitSeconds() = keptReaction;
    controller->StartQuestion();
}

void Game_25::Timeout() {
    // The limit counts from the end of the presentation; one that ran out while the cards were
    // still lighting up would judge a sequence the player could not yet answer.
    if (!isStart) return;
    Answer(-1);
}

// Each call uses up one expected card. A right tap with cards left just waits for the next; the
// last right tap, a wrong one or -1 ends the sequence. For 4, 0, 7 in forward order, tapping 4 and
// then 7 fails at the second tap, because 0 was due.
void Game_25::Answer(int index) {
    if (!IsRunActive() || answerIndexQ.empty()) return;
    if (index >= 0) reaction += std::to_string(index + 1);
    const int expected = reverseOrder ? answerIndexQ.back() : answerIndexQ.front();
    if (reverseOrder) answerIndexQ.pop_back();
    else answerIndexQ.pop_front();
    if (expected == index && !answerIndexQ.empty()) return;

    isStart = false;
    if (expected != index) {
        answerIndexQ.clear();
        SetCardsInteractable(false, false);
    }
    JudgeSequence(expected == index);
}

void Game_25::NextQuestion() {
    if (!questionQ.empty() && CheckLevel()) CreateQuestion();
    else controller->GameOver();
}

void Game_25::GameOver() {
    if (!reaction.empty() && controller) controller->Next(true, true);
}

// [SECTION] levels and practice

bool Game_25::CheckLevel() {
    if (!InExam()) return true;
    if (questionQ.empty()) return false;
    // The front is the coming question, so a different block number means the current block is
    // finished. The answer list is reset before the level rises, so the new block starts its own
    // count.
    if (questionQ.front().levelIndex == level) return true;
    if (!controller || !controller->IsNextLevel()) return false;
    controller->ResetAnswerList();
    SetLevel(level + 1);
    return true;
}

void Game_25::SetLevel(int lv) {
    if (lv >= 0 && lv < BLOCKS) currentCardSize = CardsForLevel(lv);
    // One share more than there are cards: a base of 2 s gives 8 s for three cards.
    if (InExam()) LimitSeconds() = defaultReaction * float(currentCardSize + 1);
    // Compared before `level` is overwritten; an equal or lower level, as when the exam follows
    // practice, is not announced.
    const bool higher = lv > level;
    level = lv;
    levelValue = currentCardSize;
    if (higher) Announce();
}

// Zeroes the limit and stops the timeout so that no time runs behind the banner. CreateQuestion
// may draw a sequence meanwhile but leaves it unshown; the callback presents whatever
// `answerIndexQ` holds by then and restores the kept limit.
void Game_25::Announce() {
    const float kept = LimitSeconds();
    LimitSeconds() = 0;
    if (controller) controller->StopQuestionTimeout();
    isStart = false;
    auto leave = [this, kept] {
        SetActive(panel, true);
        if (IsRunActive()) Present(true, kept);
    };
    LevelUpBanner* banner = Banner();
    if (!banner) {
        leave();
        return;
    }
    SetActive(panel, false);
    banner->levelUpSeconds = levelUpSeconds;
    banner->Show(LevelText(currentCardSize), leave);
}

// The size of `customQustion` is the number of practice parts left, and its front counts the wrong
// attempts in the current one. Dropping the first entry exposes a fresh 0, which makes
// CreateQuestion draw a new sequence for part two.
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
        SetLevel(practiseSecondLevel);
        LimitSeconds() = 0;
        return false;
    }
    if (customQustion.size() == 1) {
        // Wrong attempts one to four raise the counter from 0 to 4; the fifth finds 4 and ends the
        // practice, as a right one does.
        if (action == 1 && customQustion[0] < PRACTISE_RETRIES) {
            ++customQustion[0];
            return false;
        }
        customQustion.clear();
        return true;
    }
    return false;
}

ENGINE_REGISTER_COMPONENT(Game_25)
