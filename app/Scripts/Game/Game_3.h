#pragma once
// Game 3: coloured shapes; tap the card identical to a target ("S" questions), or the one that
// shares neither its colour nor its shape with any target ("D" questions).
//
// One target (level 0, three cards below) or two (level 1, five cards below) are shown at the top.
// Exactly one card below answers the question. A wrong tap is classified ("B" both attributes
// differ from the answer, "S" the answer's colour with another shape, "C" the answer's shape in
// another colour) and the question stays until the right card is tapped; it is saved once, then.
// The type flips between "S" and "D" after every third right first response; the level rises
// once when the run's right first responses reach the record's level count. No practice (the run
// plays the same in either mode) and no time limit per question; the exam clock ends the run.
//
// Colours: the record's first five when it has five, else the defaults; their codes are "R", "B",
// "Y", "G", "P" in that order whatever the colours are (records and the server read the codes).
// Shapes: white pictures tinted by the card's colour. With five or more pictures named by the
// record, each is loaded; the first question waits until every load has answered (a name without
// a stored address counts as failed), or LOAD_LIMIT_SECONDS at most. When at least five arrived
// they are the shapes (each coded by its position in the record, "1", "2", ...), otherwise the
// built-in SHAPE_SPRITES ("1" to "5").
//
// Scene: targets "Panel/Panel_Top/Button_1" and "Panel/Panel_Top/Button_2"; cards
// "Panel/Panel_1/Button_1" to "Button_3" and "Panel/Panel_2/Button_4", "Button_5"; the second row
// "Panel/Panel_2"; each card with a child "Image" (the shape); the type's hints "Text_HintSame"
// and "Text_HintDifferent". Main thread only.
#include "Scripts/Game/GameBase.h"
#include "core/Math.h"
#include "core/Node.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {
class Sprite;
}

class Game_3 : public GameBase {
    ENGINE_COMPONENT(Game_3)
public:
    struct ColorInfo {
        engine::Color color;
        std::string code;
    };
    struct SpriteInfo {
        std::shared_ptr<engine::Sprite> sprite;
        std::string code;
    };

    static constexpr int TARGET_COUNT = 2;
    static constexpr int CARD_COUNT = 5;
    static constexpr int COLOR_COUNT = 5;
    /// Pictures needed for a set of shapes (from the record, or built in).
    static constexpr int SHAPE_COUNT = 5;
    /// Right first responses of a type before it flips.
    static constexpr int TYPE_BLOCK = 3;
    /// Seconds the first question waits at most for the record's pictures.
    static constexpr float LOAD_LIMIT_SECONDS = 5.f;
    static constexpr std::array<const char*, COLOR_COUNT> DEFAULT_HEX = {"#F46464", "#2F98D6", "#31B478", "#2F2F2F",
                                                                         "#E8DF59"};
    static constexpr std::array<const char*, COLOR_COUNT> COLOR_CODES = {"R", "B", "Y", "G", "P"};
    static constexpr std::array<const char*, SHAPE_COUNT> SHAPE_SPRITES = {
        "Sprites/game3/shape_1", "Sprites/game3/shape_2", "Sprites/game3/shape_3", "Sprites/game3/shape_4",
        "Sprites/game3/shape_5"};
    static constexpr std::array<const char*, 2> TYPE_CODES = {"S", "D"};

    Game_3();

    void CreateQuestion() override;
    /// "level", "level_value", "type", "question", "right", "reaction", "wrong" ("*" when none).
    engine::JsonValue CreateHistory() override;
    void GameOver() override;

    /// After a right first response: the type's flip and the level count.
    void CheckLevel();
    /// One target and three cards (0), or two targets and five cards (1).
    void SetLevel(int l) override;
    /// A tap on card `card` (0-based).
    void Answer(int card);

    /// The colours of `colors` when it has COLOR_COUNT entries, else the defaults.
    static std::vector<ColorInfo> BuildColorList(const std::optional<std::vector<std::string>>& colors);
    /// The letter of a wrong tap on `tapped` when `right` was the answer (codes colour + shape).
    static std::string WrongLetter(const std::string& tapped, const std::string& right);

    /// Whether the shapes are settled and the questions have begun.
    bool IsReady() const { return ready; }
    /// Whether the shapes in use came from the record's pictures.
    bool UsesRecordShapes() const { return recordShapes; }
    /// The code of each card in play, as a tap records it.
    const std::array<std::string, CARD_COUNT>& CardCodes() const { return cardCodes; }
    /// The shapes in use, in code order.
    const std::vector<SpriteInfo>& Shapes() const { return shapes; }

    void OnOpen() override;
    void OnDestroy() override;

    // [SECTION] state (names as the game's design gives them)
    std::array<engine::NodeRef, TARGET_COUNT> cardTops;
    std::array<engine::NodeRef, CARD_COUNT> cards, cardImages;
    std::vector<ColorInfo> colorList;
    std::vector<SpriteInfo> spriteList;
    std::vector<ColorInfo> topColorList;
    std::vector<SpriteInfo> topSpriteList;
    std::vector<std::string> questionList;
    int currentCardSize = 3;
    int answerIndex = 0;
    int questionType = 0;
    std::string rightCode;
    std::string wrongCode;

private:
    void LoadShapes();
    /// Uses the arrived pictures when there are enough, else the built-in ones, and begins.
    void SettleShapes();
    void ShowOn(engine::NodeRef image, const ColorInfo& color, const SpriteInfo& shape);
    void ShowTypeHint();
    void OnShapeAnswered(std::size_t position, std::shared_ptr<engine::Sprite> sprite);

    std::array<std::string, CARD_COUNT> cardCodes;
    engine::NodeRef secondRow, hintSame, hintDifferent;
    std::vector<SpriteInfo> shapes;
    /// Pictures of the record that arrived, by position; a null sprite for a failed one.
    std::vector<SpriteInfo> arrived;
    int pendingLoads = 0;
    bool ready = false;
    /// A question was asked for before the shapes were settled.
    bool waitingForShapes = false;
    bool recordShapes = false;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};
