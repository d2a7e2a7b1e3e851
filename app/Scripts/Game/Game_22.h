#pragma once
// Game 22: four-character idioms. An idiom's description stands above four empty slots and
// fifteen character boxes: the idiom's four characters and eleven others from idioms of the same
// difficulty group (from the other groups when it has too few). The player taps boxes to fill
// the slots in order; a filled slot tapped gives its character back. With the fourth slot filled
// the answer is judged: right when the slots spell the idiom in order (equal characters in
// either order), after which the next idiom comes NEXT_SECONDS later; wrong leaves the slots for
// the player to correct. The tip button reveals a right character, at most MAX_TIPS times per
// idiom. One idiom is one question; every idiom is asked once before any comes again.
//
// Data: an array of three objects (groups H, M, L), each idiom -> description. Idioms shorter
// than four characters are skipped; data without a usable idiom shows "no_gamedata" and leaves
// the game. No practice, no levels; a timeout is ignored.
//
// Scene: "Text_Desc", "Button_1..4" (slots, each with a "Text"), "Panel/Button_1..15" (boxes,
// each with a "Text"), "Button_Tip". Main thread only.
#include "Scripts/Game/GameBase.h"
#include "core/Math.h"
#include "core/Node.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace engine {
class Button;
class Graphic;
class Text;
} // namespace engine

class Game_22 : public GameBase {
    ENGINE_COMPONENT(Game_22)
public:
    struct WordInfo {
        std::string word;
        /// The idiom's first four characters, one string each.
        std::array<std::string, 4> chars;
        std::string desc;
    };
    static constexpr int SLOT_COUNT = 4;
    static constexpr int BOX_COUNT = 15;
    static constexpr int GROUP_COUNT = 3;
    static constexpr int MAX_TIPS = 2;
    static constexpr float NEXT_SECONDS = 1.5f;
    static constexpr std::array<const char*, GROUP_COUNT> typeCodes = {"H", "M", "L"};

    /// The idioms of the data by group (an array of up to three objects of idiom -> description;
    /// entries that are not objects are empty groups, idioms of fewer than four characters and
    /// non-text descriptions are skipped). nullopt when the text is not such an array or holds
    /// no usable idiom.
    static std::optional<std::array<std::vector<WordInfo>, GROUP_COUNT>> ParseWords(const std::string& dataJSON);
    /// The slot excluded from the second tip (1-3), or 0 for none: the only empty one of slots
    /// 1-3, slot 3 when all three are empty, else 0. `empty[i]` tells whether slot i is empty.
    static int ExcludedTipSlot(const std::array<bool, SLOT_COUNT>& empty);

    void CreateQuestion() override;
    engine::JsonValue CreateHistory() override;
    void GameOver() override;
    /// Box 0-14 into the next empty slot, or -1 to judge the filled slots.
    void Answer(int index);
    /// A box tapped: ignored when empty or when every slot is filled.
    void OnBoxTapped(int box);
    /// A slot tapped: its character goes back to its box, unless it is empty or came from a tip.
    void OnSlotTapped(int slot);
    void OnTipTapped();

    void OnOpen() override;

    // [SECTION] state (names as the game's design gives them)
    std::array<engine::Color, 2> colors = {engine::Color::Bytes(0x0A, 0x11, 0x3D),
                                           engine::Color::Bytes(0x00, 0x7B, 0xFF)};
    std::array<engine::Color, 2> bgColors = {engine::Color::Bytes(0xAE, 0xE0, 0xFF),
                                             engine::Color::Bytes(0xF3, 0xE4, 0x3A)};
    engine::Text* descText = nullptr;
    std::array<engine::Text*, SLOT_COUNT> topTexts{};
    std::array<engine::Button*, SLOT_COUNT> topButtons{};
    std::array<engine::Text*, BOX_COUNT> boxTexts{};
    std::array<engine::Button*, BOX_COUNT> boxButtons{};
    engine::Button* tipButton = nullptr;
    std::array<std::vector<WordInfo>, GROUP_COUNT> wordLists;
    std::vector<int> boxIndexs;
    int currentTopIndex = 0;
    std::string boxChars;
    int typeIndex = 0;
    std::vector<std::string> questionIndexList;
    int currentQuestionIndex = 0;
    std::array<int, SLOT_COUNT> userAnswerIndexs = {-1, -1, -1, -1};
    std::array<int, SLOT_COUNT> answerIndexs = {-1, -1, -1, -1};
    std::vector<std::array<int, SLOT_COUNT>> answerSameIndexList;
    std::string tips;
    /// The idiom asked.
    WordInfo current;
    /// The character each box shows ("" when empty or given to a slot).
    std::array<std::string, BOX_COUNT> boxCharacters;
    /// The character each box received for this question.
    std::array<std::string, BOX_COUNT> placedCharacters;

private:
    /// Fills the eleven other boxes with distinct characters, from the idiom's group first.
    void FillOtherBoxes();
    int FirstEmptySlot() const;
    /// The slot's text has the tip colour.
    bool IsSlotFromTip(int slot) const;
    bool IsRight() const;
    void ShowBox(int box, const std::string& character);
    void ShowSlot(int slot, const std::string& character, int colorIndex);
    void MoveBoxToSlot(int box, int slot);
    void GiveBack(int slot);
    void SetInteractable(bool interactable);
    void SetSlotBackgrounds(int colorIndex);
};
