/*
 * Shows a colour word in the middle and two coloured cards; the right card has the colour the word
 * names, whatever colour the word is printed in. OnOpen prepares the cards, the colour table and
 * the exam queue, which must exist before CreateQuestion fills a trial from them. A tap goes
 * through OnCardTapped to Answer, which judges it and then starts the next trial, ends the run or,
 * for a wrong practice answer, waits for the next button. Both modes remove a trial from its queue
 * when it is shown, so an empty queue during an answer means that this was the last one.
 */
#include "Scripts/Game/Game_24.h"

#include "Scripts/Define.h"
#include "Scripts/Game/ExtraSettings.h"
#include "Scripts/Game/Game.h"
#include "Scripts/Game/PractiseAnswer.h"
#include "Scripts/Utils/ActionManager.h"
#include "anim/Animation.h"
#include "core/Log.h"
#include "core/Clock.h"
#include "core/JsonColor.h"
#include "platform/Settings.h"
#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/Text.h"

#include <cmath>

namespace {

/// The fixed practice trials.
constexpr const char* PRACTISE_QUESTIONS[] = {
    R"({"type":0,"answer":0,"color_1":0,"color_2":2})",
    R"({"type":1,"answer":1,"color_1":1,"color_2":0})",
    R"({"type":1,"answer":0,"color_1":2,"color_2":1})",
};

/// A trial count of a block: a whole number of 0 or more, or -1.
int TrialCount(const engine::JsonValue& value) {
    // Range and wholeness are tested on the double, before the cast, so that a huge or fractional
    // number never reaches int.
    if (!value.is_number()) return -1;
    const double n = value.get<double>();
    if (!std::isfinite(n) || n < 0 || n != std::floor(n) || n > 10000) return -1;
    return int(n);
}

// A missing, non-integer or out-of-range field becomes 0. The limit max is itself allowed, so the
// result can be used directly as an index into max + 1 entries.
int IntField(const engine::JsonValue& object, const char* key, int max) {
    const auto it = object.find(key);
    const int n = it != object.end() && it->is_number_integer() ? it->get<int>() : 0;
    return n >= 0 && n <= max ? n : 0;
}

} // namespace

Game_24::Game_24() {
    hasPractise = true;
    thresholdAnswer = true;
}

void Game_24::OnOpen() {
    engine::Node* node = GetNode();
    for (int i = 0; i < currentCardSize; ++i) {
        engine::Node* card = node->FindOrNull("Panel/Button_" + std::to_string(i + 1));
        // A missing card leaves null entries at its index, and the others keep their numbers.
        if (!card) continue;
        cards[std::size_t(i)] = card->GetComponent<engine::Button>();
        cardBorders[std::size_t(i)] = card->GetComponent<engine::Image>();
        if (engine::Node* patch = card->FindOrNull("Image"))
            cardImages[std::size_t(i)] = patch->GetComponent<engine::Image>();
        cardTips[std::size_t(i)] = card->FindOrNull("Image_Back");
        if (engine::Node* tip = cardTips[std::size_t(i)].Get()) tip->SetActive(false);
        if (engine::Button* button = cards[std::size_t(i)]) button->onClick.AddListener([this, i] { OnCardTapped(i); });
    }
    if (engine::Node* text = node->FindOrNull("Text")) {
        centerText = text->GetComponent<engine::Text>();
        centerTextAnim = text->GetComponent<engine::Animation>();
    }
    if (centerText) centerText->text.clear();

    questionQ = BuildPlan(ExtraSettings::Of(controller->currentGameData).Object("level"));
    // Taken while the plan is whole. The queue shrinks with each trial, and the progress is
    // measured against this number.
    questionMax = int(questionQ.size());
    defaultReaction = controller->currentGameData.reaction;
    BuildColorInfos();
    nextButton = BindNextButton(node, [this] { OnNextTapped(); });
}

void Game_24::BuildColorInfos() {
    const GameData& data = controller->currentGameData;
    // A configured list replaces the defaults only when it is at least as long, so the lookups
    // below stay in range; a shorter one is ignored as a whole.
    const bool ownColors = data.colors && data.colors->size() >= DEFAULT_COLORS.size();
    const bool ownTexts = data.texts && data.texts->size() >= DEFAULT_TEXTS.size();
    const bool chinese = engine::Settings::Current().GetString(Define::PP_Language, "Chinese") == "Chinese";
    colorInfos.clear();
    for (std::size_t k = 0; k < DEFAULT_COLORS.size(); ++k) {
        ColorInfo info;
        // The name table holds the Chinese names first and the other language's four entries
        // later: colour 1 reads entry 1 in Chinese and entry 5 otherwise. A configured text list
        // must follow the same layout.
        const std::size_t name = chinese ? k : k + 4;
        info.text = ownTexts ? (*data.texts)[name] : DEFAULT_TEXTS[name];
        info.hex = ownColors ? (*data.colors)[k] : DEFAULT_COLORS[k];
        const auto parsed = engine::ParseColor(std::string_view(info.hex));
        if (!parsed) engine::Log::Warning("[Game_24] colour \"" + info.hex + "\" is no colour; the default is used");
        info.color = parsed.value_or(engine::ParseColor(std::string_view(DEFAULT_COLORS[k])).value_or(engine::Color{}));
        // Forced opaque, so an alpha in the configured colour has no effect.
        info.color.a = 1;
        // Both codes are the same for one colour, so a right answer's reaction equals the recorded
        // question.
        info.textCode = info.colorCode = COLOR_CODES[k];
        colorInfos.push_back(std::move(info));
    }
}

// [SECTION] the plan

std::deque<Game_24::Question> Game_24::BuildPlan(const engine::JsonValue& blocks) {
    std::deque<Question> plan;
    if (!blocks.is_object()) return plan;
    int n = 1;
    for (auto it = blocks.begin(); it != blocks.end(); ++it) {
        const engine::JsonValue& value = it.value();
        // A value that is not a pair gives -1 for both counts, the same mark as a bad count, so
        // one test below covers both cases.
        const int congruent = value.is_array() && value.size() == 2 ? TrialCount(value[0]) : -1;
        const int incongruent = value.is_array() && value.size() == 2 ? TrialCount(value[1]) : -1;
        if (congruent < 0 || incongruent < 0) {
            engine::Log::Warning("[Game_24] block \"" + it.key() + "\" is not two trial counts: " + value.dump() +
                                 "; skipped");
            continue;
        }
        if (congruent + incongruent == 0) continue;
        // The counts [2, 3] become 0 0 1 1 1 before the shuffle. Nothing limits how many equal
        // types may follow each other. Each trial then draws its own answer side.
        std::vector<int> types(std::size_t(congruent), 0);
        types.insert(types.end(), std::size_t(incongruent), 1);
        rand.Shuffle(types);
        for (int typeIndex : types) plan.push_back({it.key(), n, typeIndex, rand.Range(0, 2)});
        ++n;
    }
    return plan;
}

// [SECTION] starting

void Game_24::StartGame() {
    if (!IsRunActive()) return;
    if (!InExam()) {
        GameBase::StartGame();
        return;
    }
    controller->Reset();
    // The progress bar without a clock.
    controller->ShowProcess(true, true);
    controller->SetProcess(questionMax, questionMax);
    // The practice sets this to 0, so the exam needs the opening value back.
    controller->currentGameData.reaction = defaultReaction;
    GetNode()->SetActive(true);
    if (questionQ.empty()) {
        engine::Log::Warning("[Game_24] the exam has no trial to play; the run ends");
        EndRun();
        return;
    }
    CreateQuestion();
}

void Game_24::OnPractiseBegin() {
    controller->currentGameData.reaction = 0;
    CheckPractise(-1);
}

// Action -1 refills the practice queue. Other actions only ask whether it is used up, since
// CreateQuestion has already removed the current trial; the node is hidden before true is
// returned.
bool Game_24::CheckPractise(int action) {
    if (InExam()) return false;
    if (action == -1) {
        customQustion.clear();
        for (const char* text : PRACTISE_QUESTIONS)
            if (auto parsed = engine::ParseJson(text)) customQustion.push_back(*parsed);
        return false;
    }
    if (!customQustion.empty()) return false;
    GetNode()->SetActive(false);
    return true;
}

void Game_24::EndRun() {
    // Cleared first, so that GameOver finds no open trial to save.
    awaitingAnswer = false;
    if (IsRunActive()) controller->GameOver();
}

// [SECTION] a trial

void Game_24::CreateQuestion() {
    GameBase::CreateQuestion();
    reaction.clear();
    int typeIndex = 0, w = 0, o = 1;
    if (InExam()) {
        if (questionQ.empty()) return;
        const Question trial = questionQ.front();
        questionQ.pop_front();
        level = trial.levelIndex;
        levelText = trial.level;
        typeIndex = trial.typeIndex;
        answerIndex = trial.answerIndex;
        w = rand.Range(0, 4);
        // Redrawn until the two colours differ; otherwise both cards would look alike and an
        // incongruent word would be printed in its own colour.
        do o = rand.Range(0, 4);
        while (o == w);
    } else {
        if (customQustion.empty()) return;
        const engine::JsonValue trial = std::move(customQustion.front());
        customQustion.pop_front();
        level = 0;
        levelText.clear();
        typeIndex = IntField(trial, "type", 1);
        answerIndex = IntField(trial, "answer", 1);
        w = IntField(trial, "color_1", 3);
        o = IntField(trial, "color_2", 3);
    }
    const ColorInfo& named = colorInfos[std::size_t(w)];
    const ColorInfo& other = colorInfos[std::size_t(o)];
    // The practice trial with type 1, answer 1, color_1 1 and color_2 0 shows the name of colour 1
    // printed in colour 0; card 1 gets colour 1 and card 0 gets colour 0.
    const ColorInfo& ink = typeIndex == 0 ? named : other;
    if (centerText) {
        centerText->text = named.text;
        centerText->color = ink.color;
    }
    if (centerTextAnim) Actions()->PlayAnimation(this, centerTextAnim, "pop");
    PaintCard(answerIndex, named);
    PaintCard(1 - answerIndex, other);
    type = TYPE_CODES[std::size_t(typeIndex)];
    question = named.textCode;
    textColor = ink.colorCode;
    // Set last, when the cards' codes and the answer belong to the new trial.
    awaitingAnswer = true;
}

void Game_24::PaintCard(int card, const ColorInfo& info) {
    if (engine::Image* patch = cardImages[std::size_t(card)]) patch->color = info.color;
    if (engine::Image* border = cardBorders[std::size_t(card)]) border->color = info.color;
    // Stored even when the card has no image, because Answer records the reaction from this code.
    cardCodes[std::size_t(card)] = info.colorCode;
}

// [SECTION] answers

void Game_24::OnCardTapped(int index) {
    if (!IsRunActive() || !awaitingAnswer) return;
    // A right answer brings the next trial without a pause, so the second tap of a double tap
    // could otherwise answer a word the player has not read.
    if (engine::Time::time() - answerTimestamp < TAP_GUARD_SECONDS) return;
    PlayClick();
    Answer(index);
}

void Game_24::Answer(int index) {
    // One judgement per trial: a tap after a timeout, during the pause, judges nothing.
    if (!IsRunActive() || !awaitingAnswer || !reaction.empty()) return;
    awaitingAnswer = false;
    // A negative index has no card: the reaction stays empty, and the answer counts as wrong
    // because answerIndex is 0 or 1.
    if (index >= 0) reaction += cardCodes[std::size_t(index)];
    answerTimestamp = engine::Time::time();
    // The bar shows the trials left: with 40 planned, the first answer sets it to 39 of 40.
    // Practice answers leave the exam queue untouched, so it stays full.
    controller->SetProcess(int(questionQ.size()), questionMax);
    Game& game = *controller;
    float pause = 0;
    if (index == answerIndex) {
        game.Right(true);
        SaveQuestion();
        if (CheckPractise(0)) {
            controller->StopPractise();
            return;
        }
    } else {
        game.Wrong(true);
        if (!InExam()) {
            // A wrong practice answer is not saved. The run waits here until OnNextTapped goes on.
            PractiseAnswer::Show(cardTips, answerIndex, cards, nextButton);
            return;
        }
        // Saved before the threshold test, so the answer that ends the run is still in the
        // records.
        SaveQuestion();
        if (game.IsThreshold(thresholdAnswer)) {
            EndRun();
            return;
        }
        pause = WRONG_PAUSE_SECONDS;
    }
    // The practice goes on through its own queue; only the exam ends when its list is used up.
    if (InExam() && questionQ.empty()) {
        EndRun();
        return;
    }
    Actions()->StartDelayProcess(this, pause, [this] { CreateQuestion(); });
}

void Game_24::OnNextTapped() {
    if (!IsRunActive()) return;
    PlayClick();
    // The tips are taken away before the next trial is drawn. The trial answered wrongly does not
    // come back, and after the last one the practice stops.
    PractiseAnswer::Hide(cardTips, cards, nextButton);
    if (CheckPractise(1)) controller->StopPractise();
    else CreateQuestion();
}

// [SECTION] records and the end

engine::JsonValue Game_24::CreateHistory() {
    // The question is the code of the named colour and param_2 that of the printed one; they are
    // equal in a congruent trial.
    engine::JsonValue record = engine::JsonValue::object();
    record["param_1"] = levelText;
    record["level"] = level;
    record["level_value"] = 0;
    record["type"] = type;
    record["question"] = question;
    record["param_2"] = textColor;
    record["reaction"] = reaction;
    return record;
}

void Game_24::GameOver() {
    // Only reached through the controller's count-down, which the exam stops; saves a trial
    // still open.
    if (awaitingAnswer && controller) controller->Next(true, controller->GetReactionCount() > 0);
    // Cleared so that a further call saves nothing more.
    awaitingAnswer = false;
}

ENGINE_REGISTER_COMPONENT(Game_24)
