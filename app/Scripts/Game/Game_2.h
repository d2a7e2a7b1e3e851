#pragma once
// Game 2: colour words on coloured tiles; tap the one card whose word does not name its tile's
// colour.
//
// Two to four cards are shown. Every card but the answer card carries the word of its own tile
// colour, and no colour appears on two cards; the answer card's word names another colour than
// its tile's. One set of cards is one question. The level rises by the window rule, from 2 to 3
// to 4 cards, and the time allowed per question grows with it (the record's base time limit
// times 3, 4 or 5). A timeout is a wrong answer. A practice of two fixed questions comes first; a
// wrong practice answer frames the answer card and waits for the next button.
//
// Colours: the record's first five when it has five, else the defaults; words: the record's ten
// (Chinese first, then English) when it has ten, else the defaults; the stored language picks
// the half. The words on dark tiles are white, on light tiles dark, so every word reads.
//
// Scene: cards "Panel/Panel_1/Button_1", "Panel/Panel_1/Button_2", "Panel/Panel_2/Button_3",
// "Panel/Panel_2/Button_4" (a Button whose own Image is the card's border, with the children
// "Text" (the word), "Image" (the tile) and "Image_Back" (the practice's hint frame)); the rows
// "Panel/Panel_1" and "Panel/Panel_2"; "Button_Next". Main thread only.
#include "Scripts/Game/GameBase.h"
#include "core/Math.h"
#include "core/Node.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

class Game_2 : public GameBase {
    ENGINE_COMPONENT(Game_2)
public:
    /// One colour of the table, or what a card shows: a word and a colour.
    struct ColorInfo {
        std::string text;
        std::string hex;
        engine::Color color;
        /// Code of the word.
        std::string textCode;
        /// Code of the colour.
        std::string colorCode;
    };

    static constexpr int CARD_COUNT = 4;
    static constexpr int COLOR_COUNT = 5;
    static constexpr int MAX_LEVEL = 2;
    /// Font size of the card words in languages other than Chinese.
    static constexpr int LATIN_FONT_SIZE = 60;
    static constexpr std::array<const char*, COLOR_COUNT> DEFAULT_HEX = {"#F46464", "#2F98D6", "#E8DF59", "#31B478",
                                                                         "#2F2F2F"};
    /// Chinese words first, then the other languages' words.
    static constexpr std::array<const char*, 2 * COLOR_COUNT> DEFAULT_TEXTS = {
        "紅", "藍", "黃", "綠", "黑", "RED", "BLUE", "YELLOW", "GREEN", "BLACK"};
    static constexpr std::array<const char*, COLOR_COUNT> CODES = {"R", "B", "Y", "G", "K"};

    Game_2();

    void CreateQuestion() override;
    /// The time ran out: judged as a wrong answer without a code.
    void Timeout() override;
    void GameOver() override;

    /// Practice bookkeeping (`level` counts the practice questions): prepares the next fixed
    /// question, or hides the game and answers true when the practice is over. False in the exam.
    bool CheckPractise();
    /// After a right first response in the exam: the window rule, up to MAX_LEVEL.
    void CheckLevel();
    /// The card count, the rows shown and the time limit of level `l`.
    void SetLevel(int l) override;
    /// A tap on card `card` (0-based), or -1 when the time ran out.
    void Answer(int card);

    /// The colour table of `colors` (used when it has COLOR_COUNT entries) and `texts` (used when
    /// it has 2 * COLOR_COUNT), with the words of `language`.
    static std::vector<ColorInfo> BuildColorTable(const std::optional<std::vector<std::string>>& colors,
                                                  const std::optional<std::vector<std::string>>& texts,
                                                  const std::string& language);
    /// The word colour that reads on a tile of `tile`.
    static engine::Color WordColorOn(engine::Color tile);

    /// The card codes as a tap records them (the word code of each card in play).
    const std::array<std::string, CARD_COUNT>& CardCodes() const { return cardCodes; }

    void OnOpen() override;

    // [SECTION] state (names as the game's design gives them)
    std::array<engine::NodeRef, CARD_COUNT> cards, cardTexts, cardImages, cardBorders, cardTips;
    std::vector<ColorInfo> colorInfos;
    int currentCardSize = 2;
    int answerIndex = 0;
    ColorInfo answerColorInfo;
    std::vector<ColorInfo> questionColorList;
    float defaultReaction = 0;
    /// A practice question's cards in order, until it is shown.
    std::optional<std::vector<ColorInfo>> customQustion;
    engine::NodeRef nextButton;

protected:
    void OnPractiseBegin() override { CheckPractise(); }
    void OnExamBegin() override { SetLevel(0); }
    bool IsPractiseOver(bool right) override { return right && CheckPractise(); }
    /// Frames the answer card, holds the cards and shows the next button.
    void OnPractiseWrong() override;
    int MaxLevel() const override { return MAX_LEVEL; }

private:
    void ShowCard(int card, const ColorInfo& info);
    void SetCardsInteractable(bool interactable);
    void OnNext();
    /// Cards 1 to `count` shown; the second row when a card of it is.
    void ShowCards(int count);
    float& LimitSeconds();

    std::array<std::string, CARD_COUNT> cardCodes;
    engine::NodeRef panel, rows[2];
    float noLimit = 0;
};
