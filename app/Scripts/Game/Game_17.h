#pragma once
// Game 17: word relations. Words slide in one after another; for each new word the player judges
// how it relates to the word before it: same meaning, unrelated, or opposite meaning.
//
// The words come from the game's data (one entry per language): groups of words, each holding a
// list of words of one meaning and a list of the opposite meaning. One judgement is one question;
// the first word of a run is saved at once as a record "*". A new word never repeats the word
// before the current one, and a same-meaning word never repeats the current one. A relation that
// the data cannot give (one group, one-word lists) falls back to another; when none is possible
// the game leaves with the no-data message. No levels. Practice: four fixed words, three
// judgements; a wrong practice answer or a timeout shows the right answer for two seconds.
//
// Scene: "Panel" (parent of the words), "Text_0" to "Text_3" (the stations: where a word is made,
// the new word, the previous word, where a word leaves), "Panel_Answer/Button_1" to "Button_3"
// (same, unrelated, opposite), "Image_1_Back" to "Image_3_Back" (the right answer's highlight,
// practice). Words are made from WORD_TEMPLATE and pooled. Main thread only.
#include "Scripts/Game/GameBase.h"
#include "core/Json.h"
#include "core/Math.h"
#include "core/Node.h"

#include <array>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace engine {
class Button;
} // namespace engine

class Game_17 : public GameBase {
    ENGINE_COMPONENT(Game_17)
public:
    /// One group: list 0 and list 1, of opposite meaning.
    using WordGroup = std::array<std::vector<std::string>, 2>;
    enum Relation { Same = 0, Unrelated = 1, Opposite = 2 };

    static constexpr const char* WORD_TEMPLATE = "Prefabs/Text_Word";
    static constexpr const char* FADE_CLIP = "card_fadeout";
    static constexpr float MOVE_SECONDS = 0.5f;
    static constexpr float FIRST_WORD_SECONDS = 0.5f;
    static constexpr float PRACTISE_TIP_SECONDS = 2.f;
    static constexpr float PRACTISE_END_SECONDS = 0.8f;

    /// The groups of one language's entry of the data (0 Chinese, 1 otherwise); groups that are
    /// not two lists of words are left out. Nothing when the data is not an array with that entry.
    static std::optional<std::vector<WordGroup>> ParseWords(const std::string& dataJSON, int language);

    /// A word for `relation` to the current word (`questionIndexs`) that repeats neither it (for
    /// the same meaning) nor `lastQuestion`: its group, list and position, or nothing when the
    /// data has none.
    std::optional<std::array<int, 3>> Draw(int relation);

    Game_17();

    void StartGame() override;
    void CreateQuestion() override;
    void Timeout() override;
    void GameOver() override;

    /// Practice bookkeeping (steps counted in `level`): the first call queues the practice words,
    /// the next ones report true once none is left (and hide the game). Always false in the exam.
    bool CheckPractise();
    /// The first word of a start, saved at once; then the first word to judge.
    void ShowFirstNumber();
    /// A word object from the pool (or a new one) at station 0.
    engine::Node* GenerateObject();
    void RecycleObject(engine::Node* object);
    /// 0 same, 1 unrelated, 2 opposite.
    void Answer(int index);
    /// The oldest word leaves; the current one moves to the previous word's station.
    void NextText();

    void OnOpen() override;

    // [SECTION] state (names as the game's design gives them)
    engine::NodeRef textPanel;
    std::array<engine::Vec3, 4> positions{};
    std::deque<engine::NodeRef> questionObjQ;
    std::deque<engine::NodeRef> objQ;
    int answerIndex = -1;
    int answerLastIndex = -1;
    std::array<engine::Button*, 3> answerBtns = {nullptr, nullptr, nullptr};
    std::array<engine::NodeRef, 3> answerTips;
    std::vector<WordGroup> wordList;
    std::array<int, 3> questionIndexs = {-1, -1, -1};
    std::string lastQuestion;
    static constexpr std::array<const char*, 3> answerCodes = {"S", "N", "D"};
    std::deque<engine::JsonValue> customQustion;

private:
    /// The exam's wrong answer or timeout: saved, then the threshold or the next word.
    void ExamWrong();
    /// The practice's wrong answer or timeout: the right answer shown for a while.
    void PractiseWrong();
    void EndPractiseLater();
    void SetText(engine::Node* object, const std::string& text);
    bool Leave();

    static std::mutex poolLock;
    bool waitingTip = false;
};
