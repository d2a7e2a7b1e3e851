#pragma once
// Game 21: word bubbles. The data maps key words to their associated words. Two slots stand at
// the top: one shows a key word (find one of its words) or an associated word (find its key), the
// other a question mark. Three bubbles float up with candidates; the player taps the one that
// belongs. A wrong tap writes the word red into the asked slot and the question stays open; a
// right one writes it in the right colour and the next question follows after NEXT_SECONDS.
//
// One (key, word) pair is one question, asked at most once per run; when every pair has been
// asked the run starts over on them. Entries without words are skipped; data with fewer than
// MIN_ENTRIES usable entries (a key and two wrong bubbles) shows "no_gamedata" and leaves the
// game. Wrong bubbles are drawn among the candidates that fit, so no draw runs without bound. No
// practice, no levels; a timeout is ignored.
//
// Scene: "Text_1|2" (slot texts), "Image_Top_1|2" (slot backgrounds, each with an "Image" question
// mark), "Panel_1..3" (bubbles), each with a "Button" (Image, Button, Animation with "bubble")
// holding a "Text". Main thread only.
#include "Scripts/Game/GameBase.h"
#include "core/Math.h"
#include "core/Node.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {
class Animation;
class Button;
class Sprite;
class Text;
} // namespace engine

class Game_21 : public GameBase {
    ENGINE_COMPONENT(Game_21)
public:
    struct WordInfo {
        std::string key;
        std::vector<std::string> words;
    };
    static constexpr int BUBBLE_COUNT = 3;
    /// A key and two wrong bubbles need three entries.
    static constexpr int MIN_ENTRIES = 3;
    static constexpr float NEXT_SECONDS = 0.5f;
    static constexpr std::array<const char*, 2> SPRITE_PATHS = {"Sprites/game21/bubble_blue",
                                                                "Sprites/game21/bubble_green"};
    /// "type" per topIndex: 0 the key is asked for, 1 an associated word.
    static constexpr std::array<const char*, 2> typeCodes = {"c", "n"};

    /// The usable entries of the data (a JSON object of key -> array of words): non-string and
    /// empty words are dropped, entries left without words skipped. nullopt when the text is not
    /// such an object or fewer than MIN_ENTRIES entries are usable.
    static std::optional<std::vector<WordInfo>> ParseWords(const std::string& dataJSON);

    void CreateQuestion() override;
    void GameOver() override;
    /// Bubble 0-2 tapped.
    void Answer(int index);

    void OnOpen() override;

    // [SECTION] state (names as the game's design gives them)
    std::array<engine::NodeRef, 2> texts;
    std::array<engine::NodeRef, 2> textBGImages;
    std::array<engine::NodeRef, 2> textQMarks;
    std::array<engine::NodeRef, BUBBLE_COUNT> bubbles;
    std::array<engine::Animation*, BUBBLE_COUNT> bubbleAnims{};
    std::array<engine::NodeRef, BUBBLE_COUNT> bubbleTexts;
    std::array<engine::NodeRef, BUBBLE_COUNT> bubbleImages;
    std::array<engine::Button*, BUBBLE_COUNT> bubbleButtons{};
    std::array<engine::Color, 2> colors = {engine::Color::Bytes(60, 204, 251), engine::Color::Bytes(249, 83, 96)};
    std::array<std::shared_ptr<engine::Sprite>, 2> sprites;
    std::array<int, 2> xRange = {0, 0};
    std::vector<WordInfo> wordList;
    std::vector<std::string> questionHistoryList;
    int topIndex = 0;
    int answerIndex = 0;
    /// The words on the bubbles of the open question.
    std::array<std::string, BUBBLE_COUNT> bubbleWords;

private:
    /// The slot that holds the asked word: 0 when the key is asked for (topIndex 0), else 1.
    int AskedSlot() const { return topIndex == 0 ? 0 : 1; }
    /// Draws an unasked pair that has two wrong bubbles in the direction of `topIndex`; starts
    /// the asked pairs over when none is left. False when the data has no such pair at all.
    bool DrawPair(int& entry, int& word);
    /// The wrong bubbles' candidates for pair (entry, word) in the direction of `topIndex`.
    std::vector<std::string> WrongCandidates(int entry, int word) const;
    void SetBubblesInteractable(bool interactable);
    void SetSlot(int slot, const std::string& word, engine::Color color, bool background, bool questionMark);
};
