/*
 * Runs a chain of words in which each new word is judged against the one before it. OnOpen loads
 * the word groups and stations, and StartGame sets up a practice or an exam; both then go through
 * ShowFirstNumber and CreateQuestion. From then on Answer or Timeout closes a judgement, NextText
 * moves the words on and CreateQuestion adds the next. questionObjQ holds the words on show, the
 * oldest at the front, and a judgement needs two of them. The word drawn last is remembered in
 * questionIndexs and question, the one before it in lastQuestion, and Draw reads these to choose a
 * successor.
 */
#include "Scripts/Game/Game_17.h"

#include "Language/LanguageService.h"
#include "Scripts/Define.h"
#include "Scripts/Game/Game.h"
#include "Scripts/Game/NoGameData.h"
#include "Scripts/Game/PractiseAnswer.h"
#include "Scripts/Utils/ActionManager.h"
#include "anim/Animation.h"
#include "core/Engine.h"
#include "platform/Settings.h"
#include "scene/SceneManager.h"
#include "ui/Button.h"
#include "ui/Text.h"

#include <memory>

namespace {

constexpr const char* WORDS_FILE = "UIGame17";
constexpr int ENGLISH_LABEL_SIZE = 48;

/// The practice words per language: the first is shown, the next three are judged.
constexpr const char* PRACTISE_WORDS[2][4] = {{"黑暗", "光明", "明亮", "緩慢"}, {"dark", "light", "bright", "slow"}};
// Each number is the relation of a word to the one before it: light after dark is 2 (opposite),
// bright after light 0 (same), slow after bright 1 (unrelated). The first number is never judged,
// because Answer waits for two words.
constexpr int PRACTISE_ANSWERS[4] = {0, 2, 0, 1};

// Only the stored value "Chinese", which is also the default, gives 0. The result picks the data
// entry, the practice words and the label size, so the three agree as long as the setting does not
// change in between.
int LanguageIndex() {
    return engine::Settings::Current().GetString(Define::PP_Language, "Chinese") == "Chinese" ? 0 : 1;
}

} // namespace

// One lock serves all instances, although each has its own objQ. It is not recursive, so code that
// holds it must not call GenerateObject or RecycleObject.
std::mutex Game_17::poolLock;

// Reads data nested as language, group, list, word: [[[["a","b"],["c"]]]] with language 0 gives
// one group, with "a" and "b" in list 0 and "c" in list 1. `language` must not be negative, as
// only the upper bound is checked.
std::optional<std::vector<Game_17::WordGroup>> Game_17::ParseWords(const std::string& dataJSON, int language) {
    const auto data = engine::ParseJson(dataJSON);
    if (!data || !data->is_array() || int(data->size()) <= language || !(*data)[std::size_t(language)].is_array())
        return std::nullopt;
    std::vector<WordGroup> groups;
    for (const engine::JsonValue& entry : (*data)[std::size_t(language)]) {
        if (!entry.is_array() || entry.size() != 2) continue;
        WordGroup group;
        for (std::size_t l = 0; l < 2; ++l)
            if (entry[l].is_array())
                for (const engine::JsonValue& word : entry[l])
                    if (word.is_string() && !word.get_ref<const std::string&>().empty())
                        group[l].push_back(word.get<std::string>());
        // A group stays only if both lists have a word, so CreateQuestion can pick a position in
        // either list without checking for an empty one. An empty result is still a value, not
        // nullopt; OnOpen treats the two alike.
        if (!group[0].empty() && !group[1].empty()) groups.push_back(std::move(group));
    }
    return groups;
}

// Collects the positions that fit the relation and picks one evenly. It changes nothing but the
// random state, so CreateQuestion can try another relation after a failure. Words are compared by
// their text, so a second copy of an excluded word in the searched list is excluded too.
std::optional<std::array<int, 3>> Game_17::Draw(int relation) {
    const int g = questionIndexs[0], l = questionIndexs[1];
    // Before the first word the indexes are -1, and there is no current word to relate to.
    if (g < 0 || g >= int(wordList.size())) return std::nullopt;
    const std::string& current = wordList[std::size_t(g)][std::size_t(l)][std::size_t(questionIndexs[2])];
    std::vector<std::array<int, 3>> candidates;
    auto collect = [&](int group, int list, bool notCurrent) {
        const auto& words = wordList[std::size_t(group)][std::size_t(list)];
        for (int p = 0; p < int(words.size()); ++p)
            if (words[std::size_t(p)] != lastQuestion && !(notCurrent && words[std::size_t(p)] == current))
                candidates.push_back({group, list, p});
    };
    switch (relation) {
        case Same: collect(g, l, true); break;
        case Opposite: collect(g, 1 - l, false); break;
        default: {
            if (wordList.size() < 2) return std::nullopt;
            // A random other group and list, as the draw asks; any other group when that list has no
            // word left to give.
            int other = rand.Range(0, int(wordList.size()) - 1);
            // Skips the current group without drawing again: with four groups and g = 1 the draw
            // gives 0, 1 or 2, which become 0, 2 and 3.
            if (other >= g) ++other;
            collect(other, rand.Range(0, 2), false);
            if (candidates.empty())
                for (int group = 0; group < int(wordList.size()); ++group)
                    if (group != g)
                        for (int list = 0; list < 2; ++list) collect(group, list, false);
            break;
        }
    }
    if (candidates.empty()) return std::nullopt;
    return candidates[std::size_t(rand.Range(0, int(candidates.size())))];
}

Game_17::Game_17() { hasPractise = true; }

void Game_17::OnOpen() {
    engine::Node* node = GetNode();
    textPanel = node->FindOrNull("Panel");
    for (std::size_t i = 0; i < positions.size(); ++i)
        if (engine::Node* station = node->FindOrNull("Text_" + std::to_string(i)))
            positions[i] = station->WorldPosition();
    // The order must match Relation, because the button's position i is passed to Answer as the
    // relation.
    static constexpr std::array<const char*, 3> labelKeys = {"Same", "Unrelated", "Opposite"};
    static constexpr std::array<const char*, 3> labelFallbacks = {"相同", "無關", "相反"};
    for (int i = 0; i < 3; ++i) {
        const std::string n = std::to_string(i + 1);
        engine::Node* b = node->FindOrNull("Panel_Answer/Button_" + n);
        engine::Button* button = b ? b->GetComponent<engine::Button>() : nullptr;
        answerBtns[std::size_t(i)] = button;
        BindAnswerButton(button, [this, i] { Answer(i); });
        if (engine::Node* label = b ? b->FindOrNull("Text") : nullptr)
            if (auto* text = label->GetComponent<engine::Text>()) {
                // The English words are longer than a third of the row takes at the label size.
                if (LanguageIndex() != 0) text->fontSize = ENGLISH_LABEL_SIZE;
                text->text = LanguageService::Instance().GetFromFile(
                    WORDS_FILE, std::string(WORDS_FILE) + "." + labelKeys[std::size_t(i)],
                    labelFallbacks[std::size_t(i)]);
            }
        answerTips[std::size_t(i)] = node->FindOrNull("Image_" + n + "_Back");
        if (engine::Node* tip = answerTips[std::size_t(i)].Get()) tip->SetActive(false);
    }
    auto words = ParseWords(controller->currentGameData.dataJSON, LanguageIndex());
    // A failed parse and a list without usable groups end the same way, and wordList stays empty.
    if (!words || words->empty()) {
        ShowNoGameData(*this);
        return;
    }
    wordList = std::move(*words);
}

// [SECTION] starting

void Game_17::StartGame() {
    if (!IsRunActive()) return;
    if (!InExam()) {
        controller->ShowPractiseTitle();
        controller->ShowProcess(false, false);
        // With `level` at 0 this call only fills the practice queue and returns false, so the
        // result is not needed. It has to come before ShowFirstNumber, which takes the first word
        // from that queue.
        CheckPractise();
    } else {
        controller->Reset();
        controller->ShowProcess(true, false);
        controller->StartCountDown();
        // CheckPractise hides the node when a practice ends, so the exam has to show it again.
        GetNode()->SetActive(true);
        // The exam reports level 0 whether a practice came first or not.
        level = 0;
        answerIndex = answerLastIndex = -1;
        // A negative group index tells CreateQuestion to pick a first word freely instead of
        // drawing one by relation.
        questionIndexs = {-1, -1, -1};
        lastQuestion.clear();
    }
    ShowFirstNumber();
}

void Game_17::ShowFirstNumber() {
    CreateQuestion();
    if (!IsRunActive()) return;
    // CreateQuestion empties `reaction`, so the mark for the unjudged first word can only be set
    // after it, and before Next.
    reaction = "*";
    type = "*";
    controller->Next(true, false);
    if (auto* actions = Actions())
        actions->StartDelayProcess(this, FIRST_WORD_SECONDS, [this] {
            // The delayed call may come after the run has ended or the words have been cleared, so
            // both are checked again.
            if (!IsRunActive() || questionObjQ.empty()) return;
            // This must happen before CreateQuestion: back() is the first word only until the
            // second is queued, and the second is about to take station 1.
            if (engine::Node* first = questionObjQ.back().Get())
                Actions()->MoveOverSeconds(this, first, positions[2], MOVE_SECONDS);
            CreateQuestion();
        });
}

// [SECTION] words

engine::Node* Game_17::GenerateObject() {
    std::lock_guard<std::mutex> guard(poolLock);
    engine::Node* object = nullptr;
    // A pooled reference may point to a node that no longer exists. Such entries are dropped until
    // a live one turns up or the pool is empty.
    while (!object && !objQ.empty()) {
        object = objQ.front().Get();
        objQ.pop_front();
    }
    if (!object) {
        auto* engine = engine::Engine::CurrentOrNull();
        engine::Node* parent = textPanel.Get() ? textPanel.Get() : GetNode();
        object = engine ? engine->Scenes().Instantiate(WORD_TEMPLATE, parent) : nullptr;
        if (!object) return nullptr;
        object->Rect().localScale = {1, 1, 1};
    }
    // A pooled word still stands where it left, so it is moved to the start before it becomes
    // visible. Its alpha is restored as well, because it went out with the fade clip.
    object->SetWorldPosition(positions[0]);
    if (auto* text = object->GetComponent<engine::Text>()) text->color.a = 1;
    object->SetActive(true);
    return object;
}

void Game_17::RecycleObject(engine::Node* object) {
    std::lock_guard<std::mutex> guard(poolLock);
    if (!object) return;
    // A node pooled twice would be handed out for two words at once, and the second text would
    // overwrite the first.
    for (const engine::NodeRef& pooled : objQ)
        if (pooled.Get() == object) return;
    object->SetActive(false);
    objQ.emplace_back(object);
}

void Game_17::SetText(engine::Node* object, const std::string& text) {
    if (auto* t = object ? object->GetComponent<engine::Text>() : nullptr) t->text = text;
}

bool Game_17::Leave() {
    ShowNoGameData(*this);
    return false;
}

void Game_17::CreateQuestion() {
    GameBase::CreateQuestion();
    reaction.clear();
    if (!InExam()) {
        if (customQustion.empty()) return;
        // The entry is moved out before the pop, since pop_front destroys the queue's element.
        const engine::JsonValue next = std::move(customQustion.front());
        customQustion.pop_front();
        question = next["text"].get<std::string>();
        answerIndex = next["answer"].get<int>();
    } else if (questionIndexs[0] < 0) {
        const int g = rand.Range(0, int(wordList.size()));
        const int l = rand.Range(0, 2);
        questionIndexs = {g, l, rand.Range(0, int(wordList[std::size_t(g)][std::size_t(l)].size()))};
        type = "*";
        lastQuestion.clear();
        question = wordList[std::size_t(g)][std::size_t(l)][std::size_t(questionIndexs[2])];
    } else {
        answerLastIndex = answerIndex;
        const int currentListSize =
            int(wordList[std::size_t(questionIndexs[0])][std::size_t(questionIndexs[1])].size());
        int a = rand.Range(0, 3);
        // After a same-meaning step a list of two words has nothing left: one is the current word
        // and the other the word before it. Choosing between 1 and 2 here keeps both equally
        // likely, while the fallback below would always go on to 1 first.
        if (a == Same && answerLastIndex == Same && currentListSize < 3) a = 1 + rand.Range(0, 2);
        // A relation the data cannot give falls back to the others; none leaves the game.
        std::optional<std::array<int, 3>> drawn;
        // Tries each relation at most once, for example 2, 0, 1, and `a` stays on the one that
        // worked. With a single group {A} / {B} and B shown after A, all three fail: B has no
        // other word in its list, A was the word before it, and there is no second group.
        for (int tries = 0; tries < 3 && !drawn; ++tries) {
            drawn = Draw(a);
            if (!drawn) a = (a + 1) % 3;
        }
        if (!drawn) {
            Leave();
            return;
        }
        answerIndex = a;
        type = answerCodes[std::size_t(a)];
        // The old word is kept before `question` is overwritten. Draw has to run before this line,
        // because it still needs lastQuestion to be the word before the current one.
        lastQuestion = question;
        questionIndexs = *drawn;
        question = wordList[std::size_t((*drawn)[0])][std::size_t((*drawn)[1])][std::size_t((*drawn)[2])];
    }
    engine::Node* object = GenerateObject();
    if (!object) return;
    questionObjQ.emplace_back(object);
    SetText(object, question);
    if (auto* actions = Actions()) actions->MoveOverSeconds(this, object, positions[1], MOVE_SECONDS);
}

void Game_17::NextText() {
    auto* actions = Actions();
    if (questionObjQ.empty() || !actions) return;
    engine::Node* oldest = questionObjQ.front().Get();
    questionObjQ.pop_front();
    if (oldest) {
        // Back to the pool once both the exit and the fade have finished.
        auto pending = std::make_shared<int>(2);
        engine::NodeRef ref(oldest);
        // The two callbacks share one counter, which goes from 2 to 1 to 0, so whichever finishes
        // last recycles the word. The node is held by reference in case it is gone by then.
        auto done = [this, pending, ref] {
            if (--*pending == 0) RecycleObject(ref.Get());
        };
        actions->MoveOverSeconds(this, oldest, positions[3], MOVE_SECONDS, done);
        actions->PlayAnimation(this, oldest->GetComponent<engine::Animation>(), FADE_CLIP, done);
    }
    if (!questionObjQ.empty())
        if (engine::Node* previous = questionObjQ.front().Get())
            actions->MoveOverSeconds(this, previous, positions[2], MOVE_SECONDS);
}

// [SECTION] answers

void Game_17::Answer(int index) {
    // With fewer than two words there is nothing to compare, which also blocks taps during the
    // opening delay and after the practice has cleared its words. The index check protects the
    // lookup in answerCodes.
    if (!IsRunActive() || waitingTip || questionObjQ.size() < 2 || index < 0 || index > 2) return;
    reaction += answerCodes[std::size_t(index)];
    if (index == answerIndex) {
        NextText();
        controller->Right(true);
        // Has to come before CreateQuestion, which clears `reaction` and replaces the word, the
        // type and the answer.
        SaveQuestion();
        if (CheckPractise()) EndPractiseLater();
        else CreateQuestion();
        return;
    }
    controller->Wrong(true);
    if (InExam()) ExamWrong();
    else PractiseWrong();
}

void Game_17::ExamWrong() {
    SaveQuestion();
    if (controller->IsThreshold(false)) {
        controller->GameOver();
        return;
    }
    NextText();
    CreateQuestion();
}

void Game_17::PractiseWrong() {
    PractiseAnswer::Show(answerTips, answerIndex, answerBtns);
    waitingTip = true;
    if (auto* actions = Actions())
        actions->StartDelayProcess(this, PRACTISE_TIP_SECONDS, [this] {
            // Cleared before the run check, so that the flag does not stay set and block input
            // when the run has ended during the tip.
            waitingTip = false;
            PractiseAnswer::Hide(answerTips, answerBtns);
            if (!IsRunActive()) return;
            // When the practice is over, CheckPractise has already recycled both words, so
            // NextText is needed only on the way to another word.
            if (CheckPractise()) {
                EndPractiseLater();
                return;
            }
            NextText();
            CreateQuestion();
        });
}

void Game_17::EndPractiseLater() {
    if (auto* actions = Actions())
        actions->StartDelayProcess(this, PRACTISE_END_SECONDS, [this] {
            if (controller) controller->StopPractise();
        });
}

void Game_17::Timeout() {
    // While the tip is up the judgement has already been counted as wrong, so a timeout then must
    // not count it again.
    if (!IsRunActive() || waitingTip || questionObjQ.size() < 2) return;
    controller->Wrong(true);
    // In the practice a timeout is a wrong practice answer: shown, never saved.
    if (InExam()) ExamWrong();
    else PractiseWrong();
}

bool Game_17::CheckPractise() {
    if (InExam()) return false;
    // The start call queues four words, and two are on show before the first judgement. The calls
    // after the three judgements find 2, 1 and 0 words left, so the third one ends the practice.
    if (level++ == 0) {
        customQustion.clear();
        const int language = LanguageIndex();
        for (int i = 0; i < 4; ++i)
            customQustion.push_back({{"text", PRACTISE_WORDS[language][i]}, {"answer", PRACTISE_ANSWERS[i]}});
        return false;
    }
    if (!customQustion.empty()) return false;
    GetNode()->SetActive(false);
    while (!questionObjQ.empty()) {
        RecycleObject(questionObjQ.front().Get());
        questionObjQ.pop_front();
    }
    return true;
}

void Game_17::GameOver() {
    // CreateQuestion empties `reaction`, so it is filled here only if an answer, or the first
    // word's "*", was noted since the last new word.
    if (!reaction.empty() && controller) controller->Next(true, true);
}

ENGINE_REGISTER_COMPONENT(Game_17)
