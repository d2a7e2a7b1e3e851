/*
 * Plays the exam's blocks of arrow trials, with a short practice that uses the same trial steps.
 * BuildPlan turns the configured counts into one queue when the scene opens, and CreateQuestion
 * takes a trial from it. Each trial is a chain of delayed steps: the optional opening row,
 * ShowFlankers, ShowMiddleArrow, then Answer and NextQuestion, which picks the next trial, a block
 * change or the end. The steps share the current trial's fields and awaitingAnswer, which is true
 * only while a tap may be judged. As the run can end during a delay, the trial steps check
 * IsRunActive before going on.
 */
#include "Scripts/Game/Game_23.h"

#include "Language/LanguageService.h"
#include "Scripts/Game/ExtraSettings.h"
#include "Scripts/Game/Game.h"
#include "Scripts/Utils/ActionManager.h"
#include "core/Log.h"
#include "ui/Button.h"
#include "ui/Text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

namespace {

/// Whether `counts` trials can follow a run of `run` trials of type `last` (-1: none) without
/// three equal types in a row: each type fits into the gaps the other types leave.
bool CanFollow(const std::vector<int>& counts, int last, int run) {
    // A type with c trials needs c <= 2 * others + first gap, because each other trial opens one
    // more gap that holds two. The counts 4, 1, 0 just pass at the start (4 <= 2 * 1 + 2), while
    // 5, 1, 0 fail. For the type that ended the run, the first gap has only 2 - run places left.
    const int total = std::accumulate(counts.begin(), counts.end(), 0);
    for (int t = 0; t < int(counts.size()); ++t) {
        const int firstGap = t == last ? 2 - run : 2;
        if (counts[std::size_t(t)] > 2 * (total - counts[std::size_t(t)]) + firstGap) return false;
    }
    return true;
}

/// The counts of a block's value: three whole numbers of 0 or more, or empty.
std::vector<int> BlockCounts(const engine::JsonValue& value) {
    if (!value.is_array() || value.size() != 3) return {};
    std::vector<int> counts;
    for (const auto& entry : value) {
        if (!entry.is_number()) return {};
        const double n = entry.get<double>();
        // The checks come before the cast, so int(n) is exact, and the upper limit keeps the sum
        // of three counts far from overflow. One bad entry rejects the whole block.
        if (!std::isfinite(n) || n < 0 || n != std::floor(n) || n > 10000) return {};
        counts.push_back(int(n));
    }
    return counts;
}

} // namespace

Game_23::Game_23() { hasPractise = true; }

void Game_23::OnOpen() {
    // The base class sets up first, since the lines below change the row and buttons it works
    // with.
    Game_19::OnOpen();
    if (engine::Node* n = RefOrNull("titleText")) titleText = n->GetComponent<engine::Text>();
    if (engine::Node* n = RefOrNull("readyText")) readyText = n->GetComponent<engine::Text>();
    if (readyText) readyText->GetNode()->SetActive(false);
    const ExtraSettings extra = ExtraSettings::Of(controller->currentGameData);
    questionQ = BuildPlan(extra.Object("level"));
    openingMS = extra.Number("opening", 0);
    // Kept because the practice sets the live value to 0; CheckPractise puts this one back when
    // the practice ends.
    defaultReaction = controller->currentGameData.reaction;
    if (titleText) titleText->text.clear();
    ShowRow(false);
    SetButtonsInteractable(false);
}

// [SECTION] the plan

std::vector<int> Game_23::OrderBlock(const std::vector<int>& counts) {
    // Counts that cannot be ordered leave here, before a thousand useless shuffles.
    if (!CanFollow(counts, -1, 0)) return {};
    std::vector<int> list;
    for (int t = 0; t < int(counts.size()); ++t) list.insert(list.end(), std::size_t(counts[std::size_t(t)]), t);
    for (int i = 0; i < MAX_SHUFFLES; ++i) {
        rand.Shuffle(list);
        if (IsValidSequence(list)) return list;
    }
    // Long blocks rarely shuffle into a valid order: build one, each trial drawn among the types
    // that keep the rest placeable.
    std::vector<int> left = counts;
    list.clear();
    int last = -1, run = 0;
    while (int(list.size()) < std::accumulate(counts.begin(), counts.end(), 0)) {
        std::vector<int> choices;
        for (int t = 0; t < int(left.size()); ++t) {
            // A type is tried by taking one trial away, testing the rest and putting it back. With
            // 4, 1, 0 left, starting with type 1 would strand four of type 0 (4 > 2), so only type
            // 0 is a choice; the block comes out as 0 0 1 0 0.
            if (left[std::size_t(t)] == 0 || (t == last && run == 2)) continue;
            --left[std::size_t(t)];
            if (CanFollow(left, t, t == last ? run + 1 : 1)) choices.push_back(t);
            ++left[std::size_t(t)];
        }
        if (choices.empty()) return {};
        const int t = choices[std::size_t(rand.Range(0, int(choices.size())))];
        --left[std::size_t(t)];
        run = t == last ? run + 1 : 1;
        last = t;
        list.push_back(t);
    }
    return IsValidSequence(list) ? list : std::vector<int>{};
}

std::deque<Game_23::Question> Game_23::BuildPlan(const engine::JsonValue& blocks) {
    std::deque<Question> plan;
    if (!blocks.is_object()) return plan;
    int n = 1;
    for (auto it = blocks.begin(); it != blocks.end(); ++it) {
        // Empty means malformed here, while three zeros are well formed; the zero block is
        // therefore dropped further down without a warning.
        const std::vector<int> counts = BlockCounts(it.value());
        if (counts.empty()) {
            engine::Log::Warning("[Game_23] block \"" + it.key() +
                                 "\" is not three trial counts: " + it.value().dump() + "; skipped");
            continue;
        }
        if (std::accumulate(counts.begin(), counts.end(), 0) == 0) continue;
        const std::vector<int> order = OrderBlock(counts);
        if (order.empty()) {
            engine::Log::Warning("[Game_23] block \"" + it.key() + "\" " + it.value().dump() +
                                 " has no order without three equal trials in a row; skipped");
            continue;
        }
        // The answer side is drawn separately for each trial, so left and right need not be
        // balanced within a block. The number n advances only for blocks that are kept, so block
        // numbers have no holes.
        for (int typeIndex : order) plan.push_back({it.key(), n, typeIndex, rand.Range(0, 2)});
        ++n;
    }
    return plan;
}

// [SECTION] starting

void Game_23::ShowTitle(const std::string& block) {
    if (!titleText) return;
    std::string title = LanguageService::Instance().GetFromFile("UIGame23", "UIGame23.Title", "挑戰{0}");
    const auto at = title.find("{0}");
    // The 3 is the length of "{0}". A text without the placeholder is shown unchanged.
    if (at != std::string::npos) title.replace(at, 3, block);
    titleText->text = title;
}

void Game_23::OnExamBegin() {
    if (!questionQ.empty()) ShowTitle(questionQ.front().level);
    level = 0;
}

void Game_23::CreateFirstQuestion() {
    if (InExam() && questionQ.empty()) {
        engine::Log::Warning("[Game_23] the exam has no block to play; the run ends");
        EndRun();
        return;
    }
    CreateQuestion();
}

// The trial being practised stays at the front of customQustion until action 0 removes it, so a
// wrong answer leaves it in place. True is returned only when that removal empties the queue; the
// node is then already hidden and the time limit restored.
bool Game_23::CheckPractise(int action) {
    if (InExam()) return false;
    if (action == -1) {
        customQustion = {{"W", 0, Neutral, Right},
                         {"W", 0, Neutral, Left},
                         {"W", 0, Congruent, rand.Range(0, 2)},
                         {"W", 0, Incongruent, rand.Range(0, 2)}};
        controller->currentGameData.reaction = 0;
        return false;
    }
    if (action != 0) return false;
    if (!customQustion.empty()) customQustion.pop_front();
    if (!customQustion.empty()) return false;
    controller->currentGameData.reaction = defaultReaction;
    GetNode()->SetActive(false);
    return true;
}

void Game_23::EndRun() {
    if (IsRunActive()) controller->GameOver();
}

// [SECTION] a trial

void Game_23::CreateQuestion() {
    reaction.clear();
    awaitingAnswer = false;
    std::deque<Question>& queue = InExam() ? questionQ : customQustion;
    // An empty queue leaves awaitingAnswer false, so taps are ignored.
    if (queue.empty()) return;
    const Question trial = queue.front();
    // Only the exam removes its trial here; the practice trial is removed by CheckPractise after a
    // right answer.
    if (InExam()) questionQ.pop_front();
    levelText = trial.level;
    answerIndex = trial.answerIndex;
    level = trial.levelIndex;
    question = answerCodes[std::size_t(answerIndex)];
    type = typeCodes[std::size_t(trial.typeIndex)];
    currentType = trial.typeIndex;
    SetButtonsInteractable(false);
    if (openingMS > 0) {
        for (int i = 0; i < RowSize(); ++i) SetPicture(i, NEUTRAL_PICTURE, true);
        ShowRow(true);
    }
    // The delay takes seconds, so 500 ms becomes 0.5. Without an opening time the step still runs,
    // with a delay of 0.
    if (auto* actions = Actions()) actions->StartDelayProcess(this, openingMS / 1000.f, [this] { ShowFlankers(); });
}

void Game_23::ShowFlankers() {
    if (!IsRunActive()) return;
    LayOutRow(currentType, answerIndex, true);
    const int middle = RowSize() / 2;
    for (int i = 0; i < RowSize(); ++i) {
        // Follows LayOutRow so that the middle picture (index 2 of 5) is laid out but hidden until
        // ShowMiddleArrow.
        if (engine::Node* picture = images[std::size_t(i)].Get()) picture->SetActive(i != middle);
        if (i != middle) PlayPicture(i);
    }
    Actions()->StartDelayProcess(this, FLANKER_SECONDS, [this] { ShowMiddleArrow(); });
}

void Game_23::ShowMiddleArrow() {
    if (!IsRunActive()) return;
    const int middle = RowSize() / 2;
    if (engine::Node* picture = images[std::size_t(middle)].Get()) picture->SetActive(true);
    PlayPicture(middle);
    SetButtonsInteractable(true);
    awaitingAnswer = true;
    // The base call comes here and not in CreateQuestion, so the opening row and the flankers'
    // lead do not count as reaction time.
    GameBase::CreateQuestion();
}

void Game_23::Answer(int index) {
    // A timeout passes -1 and leaves the reaction empty, so awaitingAnswer is what stops a second
    // judgement of an exam trial.
    if (!IsRunActive() || !awaitingAnswer || !reaction.empty()) return;
    if (index >= 0) reaction = answerCodes[std::size_t(index)];
    const bool right = index == answerIndex;
    ShowMarker(right, index);
    // Closed before Judge, so that whatever follows the judgement finds the trial answered. A
    // wrong practice answer keeps it open for another try.
    if (right || InExam()) {
        awaitingAnswer = false;
        SetButtonsInteractable(false);
    }
    Judge(right);
}

void Game_23::OnPractiseWrong() {
    // Answer refuses a trial that has a reaction, so it must be emptied before the same trial can
    // be tapped again.
    reaction.clear();
    // Copied now, because another tap during the delay may change markerSide.
    const int side = markerSide;
    Actions()->StartDelayProcess(this, MARKER_SECONDS, [this, side] { HideMarkers(side); });
}

void Game_23::NextQuestion() {
    const int side = markerSide;
    Actions()->StartDelayProcess(this, MARKER_SECONDS, [this, side] {
        HideMarkers(side);
        ShowRow(false);
        Actions()->StartDelayProcess(this, BLANK_SECONDS, [this] {
            if (!IsRunActive()) return;
            if (!InExam()) {
                if (CheckPractise(0)) controller->StopPractise();
                else CreateQuestion();
            } else if (questionQ.empty()) {
                // After the last trial the queue is empty, so this test must come before front()
                // is read. Otherwise level still holds the block number of the trial just
                // answered, and a different number at the front means a new block.
                EndRun();
            } else if (questionQ.front().levelIndex != level) {
                ChangeBlock();
            } else {
                CreateQuestion();
            }
        });
    });
}

// [SECTION] between blocks

void Game_23::SetButtonsShown(bool shown) {
    for (engine::Button* button : buttons)
        if (button) button->GetNode()->SetActive(shown);
}

// Called with the next block's first trial still at the front of the queue, which gives the title
// its name. CreateQuestion takes that trial when the count is done.
void Game_23::ChangeBlock() {
    ShowTitle(questionQ.front().level);
    ShowRow(false);
    SetButtonsShown(false);
    Actions()->StartRepeatProcess(this, 1.f, BLOCK_CHANGE_SECONDS, [this](float s, bool done) {
        engine::Node* ready = readyText ? readyText->GetNode() : nullptr;
        if (done) {
            if (ready) ready->SetActive(false);
            SetButtonsShown(true);
            CreateQuestion();
            return;
        }
        if (!ready) return;
        // Rounded because the time is a float: 1.98 counts as step 2. Steps 2, 3 and 4 show 3, 2
        // and 1.
        const int step = int(std::lround(s));
        if (step <= 1) {
            readyText->text = LanguageService::Instance().GetFromFile("UIGame23", "UIGame23.NextRound", "下一關");
            readyText->fontSize = READY_FONT_SIZE;
        } else {
            readyText->text = std::to_string(5 - step);
            readyText->fontSize = COUNT_FONT_SIZE;
        }
        // Shown afresh at each step, so its clip starts again.
        ready->SetActive(false);
        ready->SetActive(true);
    });
}

// [SECTION] records and the end

engine::JsonValue Game_23::CreateHistory() {
    // The reaction is empty for a timed-out trial. The level is the block number, and param_1 the
    // block's name from the configuration.
    engine::JsonValue record = engine::JsonValue::object();
    record["param_1"] = levelText;
    record["level"] = level;
    record["level_value"] = 0;
    record["type"] = type;
    record["question"] = question;
    record["reaction"] = reaction;
    return record;
}

void Game_23::GameOver() {
    // Only a trial whose middle arrow is shown and unanswered is still open; a timed-out one
    // has been saved.
    if (awaitingAnswer && reaction.empty() && controller) controller->Next(true, false);
    // Cleared so that a further call does not save the trial again.
    awaitingAnswer = false;
}

ENGINE_REGISTER_COMPONENT(Game_23)
