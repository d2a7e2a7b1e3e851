#pragma once
// Game 18: sentence-picture verification. Two coloured shapes are shown, one inside the other
// (one small, one large, at the centre) or apart (above each other or side by side); a sentence
// states how they relate (larger / smaller, above / below, left / right) and the player taps
// True or False.
//
// One sentence is one question. Level 0 names the shapes only, and a false sentence names them in
// reversed order; level 1 (the window rule, the highest) names colour and shape, and a false
// sentence may also swap the two colours. Two questions in a row never show the same two
// shape-and-scale pictures. Practice: three fixed sentences; a wrong one or a timeout shows the
// right answer's highlight and a next button.
//
// Scene: "Text" (the sentence), "Panel_Answer/Button_1" (true), "Panel_Answer/Button_2" (false),
// "Image_1_Back", "Image_2_Back" (highlights), "Image_1" to "Image_5" (anchors: 1 / 3 above and
// below, 2 / 4 left and right, 5 the centre), "Button_Next" (practice). The eight shapes are made
// from SHAPE_TEMPLATE when the screen opens. Main thread only.
#include "Scripts/Game/GameBase.h"
#include "core/Json.h"
#include "core/Math.h"
#include "core/Node.h"

#include <array>
#include <deque>
#include <string>

namespace engine {
class Button;
class Text;
} // namespace engine

class Game_18 : public GameBase {
    ENGINE_COMPONENT(Game_18)
public:
    static constexpr int SHAPE_COUNT = 4;
    static constexpr const char* SHAPE_TEMPLATE = "Prefabs/Image_Shape";
    /// The picture of shape `shape` (0-3) at scale 0 (small) or 1 (large).
    static std::string ShapeSprite(int shape, int scale);
    /// Shape colours when the record has fewer than four.
    static constexpr std::array<const char*, 4> DEFAULT_COLORS = {"#f46464", "#f7ad00", "#2f98d6", "#31b478"};
    static constexpr float SHAPE_SCALE = 1.5f;
    static constexpr int CHINESE_FONT_SIZE = 90;
    static constexpr int OTHER_FONT_SIZE = 65;

    /// A sentence part with its arguments: "{0}" ... "{5}" replaced by `args`.
    static std::string Format(const std::string& pattern, const std::array<std::string, 6>& args);

    Game_18();

    void CreateQuestion() override;
    engine::JsonValue CreateHistory() override;
    void Timeout() override { Answer(-1); }
    void GameOver() override;

    /// Practice bookkeeping (steps counted in `level`): the first call queues the practice, the
    /// next ones report true once none is left (and hide the game). Always false in the exam.
    bool CheckPractise();
    /// Level 0 names shapes only; level 1 names colours too.
    void SetLevel(int l) override;
    /// 0 true, 1 false, -1 the time ran out.
    void Answer(int index);

    void OnOpen() override;

    // [SECTION] state (names as the game's design gives them)
    std::array<engine::Vec3, 5> positions{};
    std::array<engine::Color, 4> colors{};
    /// objects[scale][shape]: scale 0 small, 1 large.
    std::array<std::array<engine::NodeRef, SHAPE_COUNT>, 2> objects;
    std::array<engine::Button*, 2> answerBtns = {nullptr, nullptr};
    std::array<engine::NodeRef, 2> answerTips;
    engine::Text* questionText = nullptr;
    std::array<int, 4> shapeIndexs = {0, 1, 2, 3};
    std::array<int, 4> colorIndexs = {0, 1, 2, 3};
    std::array<int, 2> scaleIndexs = {0, 1};
    /// The scale of the two shapes of the question as displayed.
    std::array<int, 2> scales = {1, 1};
    std::array<std::string, 2> lastQuestions;
    std::string nextLine;
    int dir = 0;
    int errorTypeIndex = 0;
    std::string positionText;
    std::array<int, 2> positionIndex = {4, 4};
    int answerIndex = 0;
    bool chinese = true;
    std::array<std::string, 2> questionTemplates;
    std::array<std::string, 2> sizeDescs;
    std::array<std::string, 4> dirDescs;
    std::array<std::string, 4> shapeTexts;
    std::array<std::string, 4> colorTexts;
    static constexpr std::array<const char*, 2> typeCodes = {"S", "P"};
    static constexpr std::array<const char*, 3> errorCodes = {"R", "C", "*"};
    static constexpr std::array<const char*, 4> shapeCodes = {"C", "S", "D", "T"};
    static constexpr std::array<const char*, 4> colorCodes = {"r", "y", "b", "g"};
    static constexpr std::array<const char*, 2> answerCodes = {"T", "F"};
    std::deque<engine::JsonValue> customQustion;
    engine::Button* nextButton = nullptr;
    /// The sentence type of the question (0 size, 1 position).
    int sentenceType = 0;

protected:
    void OnPractiseBegin() override;
    void OnExamBegin() override;
    bool IsPractiseOver(bool right) override { return right && CheckPractise(); }
    /// Shows the right answer's highlight and the next button.
    void OnPractiseWrong() override;
    int MaxLevel() const override { return 1; }

private:
    void MakeShapes();
    void HideShapes();
    /// Shows shapes 0 and 1 as `shapeIndexs`, `colorIndexs`, `scales` and `positionIndex` say.
    void ShowShapes();
    /// Steps 9-11 of a question: the answer's swaps, the relation word and the sentence.
    void WriteSentence();
    void OnNextTapped();
    std::string Words(const std::string& key, const std::string& fallback) const;
};
