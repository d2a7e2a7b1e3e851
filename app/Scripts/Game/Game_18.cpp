/*
 * Shows two shapes and a sentence about them, and compares the player's True or False with an
 * answer chosen before the sentence is written. OnOpen prepares the texts, colours and anchors and
 * creates the shape nodes hidden, so a question only switches nodes on and off. CreateQuestion
 * fills the index arrays, whose entries 0 and 1 are the two shapes, from the practice queue or by
 * shuffling. ShowShapes must come before WriteSentence, because a false sentence is made by
 * swapping those same entries once the picture stands.
 */
#include "Scripts/Game/Game_18.h"

#include "Language/LanguageService.h"
#include "Scripts/Define.h"
#include "Scripts/Game/Game.h"
#include "Scripts/Game/PractiseAnswer.h"
#include "Scripts/Utils/Lang.h"
#include "core/Engine.h"
#include "core/JsonColor.h"
#include "gfx/SpriteLibrary.h"
#include "platform/Settings.h"
#include "scene/SceneManager.h"
#include "ui/Button.h"
#include "ui/Graphic.h"
#include "ui/Image.h"
#include "ui/Text.h"

#include <utility>

namespace {

constexpr const char* WORDS_FILE = "UIGame18";

/// The fixed practice sentences (anchor numbers 1-based).
constexpr const char* PRACTISE_QUESTIONS[] = {
    R"({"type":1,"shape":[1,3],"color":[0,1],"scale":[1,1],"pos":[1,3],"dir":0,"answer":0})",
    R"({"type":1,"shape":[0,2],"color":[2,3],"scale":[1,1],"pos":[4,2],"dir":1,"answer":1})",
    R"({"type":0,"shape":[1,0],"color":[1,2],"scale":[1,0],"pos":[5,5],"answer":0})",
};

// Settles the items from the last to the second, swapping each with one at or before it. Range
// leaves out its upper bound, so for i = 4 the partner is 0 to 3 and an item may stay where it is.
template <std::size_t N> void Shuffle(engine::Rng& rng, std::array<int, N>& items) {
    for (std::size_t i = N; i > 1; --i) std::swap(items[i - 1], items[std::size_t(rng.Range(0, int(i)))]);
}

} // namespace

// Shape 2 gives "Sprites/game18/shape_3_s" at scale 0 and "Sprites/game18/shape_3" at scale 1.
std::string Game_18::ShapeSprite(int shape, int scale) {
    return "Sprites/game18/shape_" + std::to_string(shape + 1) + (scale == 0 ? "_s" : "");
}

// Works in one pass, so braces inside an inserted argument are not replaced again. Anything other
// than a digit from 0 to 5 in braces, such as "{6}", is copied as it stands.
std::string Game_18::Format(const std::string& pattern, const std::array<std::string, 6>& args) {
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '{' && i + 2 < pattern.size() && pattern[i + 2] == '}' && pattern[i + 1] >= '0' &&
            pattern[i + 1] <= '5') {
            out += args[std::size_t(pattern[i + 1] - '0')];
            // Together with the loop's own step this passes the three characters of the
            // placeholder.
            i += 2;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

Game_18::Game_18() {
    hasPractise = true;
    levelRule = LevelRule::Window;
}

std::string Game_18::Words(const std::string& key, const std::string& fallback) const {
    return LanguageService::Instance().GetFromFile(WORDS_FILE, std::string(WORDS_FILE) + "." + key, fallback);
}

void Game_18::OnOpen() {
    engine::Node* node = GetNode();
    static constexpr std::array<const char*, 2> labelKeys = {"True", "False"};
    static constexpr std::array<const char*, 2> labelFallbacks = {"正確", "錯誤"};
    for (int i = 0; i < 2; ++i) {
        const std::string n = std::to_string(i + 1);
        engine::Node* b = node->FindOrNull("Panel_Answer/Button_" + n);
        engine::Button* button = b ? b->GetComponent<engine::Button>() : nullptr;
        answerBtns[std::size_t(i)] = button;
        BindAnswerButton(button, [this, i] { Answer(i); });
        if (engine::Node* label = b ? b->FindOrNull("Text") : nullptr)
            if (auto* text = label->GetComponent<engine::Text>())
                text->text = Words(labelKeys[std::size_t(i)], labelFallbacks[std::size_t(i)]);
        answerTips[std::size_t(i)] = node->FindOrNull("Image_" + n + "_Back");
        if (engine::Node* tip = answerTips[std::size_t(i)].Get()) tip->SetActive(false);
    }
    for (std::size_t i = 0; i < positions.size(); ++i)
        if (engine::Node* anchor = node->FindOrNull("Image_" + std::to_string(i + 1)))
            positions[i] = anchor->WorldPosition();

    chinese = engine::Settings::Current().GetString(Define::PP_Language, "Chinese") == "Chinese";
    if (chinese) {
        // The index is sentenceType: 0 for size, 1 for position. Arguments 0 and 1 are the first
        // shape's colour and name, 3 and 4 the second's, 5 the relation and 2 the line break. Only
        // the Chinese texts fill the break; the others carry "\n" in the relation words.
        questionTemplates = {"{0}{1}比{2}{3}{4}{5}", "{0}{1}在{2}{3}{4}的{5}方"};
        sizeDescs = {"大", "小"};
        dirDescs = {"上", "下", "左", "右"};
    } else {
        questionTemplates = {"{0}{1} is {2}{5} than {3}{4}", "{0}{1} is {2}{5} {3}{4}"};
        sizeDescs = {"\nlarger", "\nsmaller"};
        dirDescs = {"\nabove", "\nbelow", "on\nthe left side of", "on\nthe right side of"};
    }
    if (engine::Node* text = node->FindOrNull("Text")) questionText = text->GetComponent<engine::Text>();
    if (questionText) {
        questionText->fontSize = chinese ? CHINESE_FONT_SIZE : OTHER_FONT_SIZE;
        questionText->text.clear();
    }

    const auto& recordColors = controller->currentGameData.colors;
    // The record's colours are used only if there are enough for all four shapes. After that each
    // one stands alone: one that cannot be parsed takes the default of its own index and leaves
    // the others as they are.
    const bool ownColors = recordColors && recordColors->size() >= colors.size();
    for (std::size_t i = 0; i < colors.size(); ++i) {
        const std::string hex = ownColors ? (*recordColors)[i] : DEFAULT_COLORS[i];
        colors[i] = engine::ParseColor(std::string_view(hex))
                        .value_or(engine::ParseColor(std::string_view(DEFAULT_COLORS[i])).value_or(engine::Color{}));
        // The pictures are white and take the hue from the tint, so it stays opaque.
        colors[i].a = 1;
    }
    SetLevel(0);
    shapeIndexs = {0, 1, 2, 3};
    colorIndexs = {0, 1, 2, 3};
    scaleIndexs = {0, 1};
    MakeShapes();
    nextButton = BindNextButton(node, [this] { OnNextTapped(); });
}

void Game_18::MakeShapes() {
    auto* engine = engine::Engine::CurrentOrNull();
    // The references then stay empty, which ShowShapes and HideShapes both allow for.
    if (!engine) return;
    for (int scale = 0; scale < 2; ++scale)
        for (int shape = 0; shape < SHAPE_COUNT; ++shape) {
            // There is one node for each shape at each scale, so a question can show two shapes
            // only if they differ in shape or scale.
            engine::Node* object = engine->Scenes().Instantiate(SHAPE_TEMPLATE, GetNode());
            if (!object) continue;
            object->SetName("Image_Shape_" + std::to_string(shape + 1) + (scale == 0 ? "_s" : ""));
            object->Rect().localScale = {SHAPE_SCALE, SHAPE_SCALE, 1};
            if (auto* image = object->GetComponent<engine::Image>()) {
                image->sprite = engine::SpriteLibrary::LoadOrNull(ShapeSprite(shape, scale));
                image->SetNativeSize();
            }
            object->SetActive(false);
            objects[std::size_t(scale)][std::size_t(shape)] = object;
        }
}

void Game_18::HideShapes() {
    for (auto& byScale : objects)
        for (engine::NodeRef& object : byScale)
            if (engine::Node* n = object.Get()) n->SetActive(false);
}

// Level 1 adds the colour names but relies on the shape names loaded by level 0, so level 0 must
// have been set first. Going back to 0 empties the colour names and the line break, and their
// places in the sentence then vanish.
void Game_18::SetLevel(int l) {
    level = l;
    if (l == 0) {
        for (std::size_t i = 0; i < shapeTexts.size(); ++i) {
            shapeTexts[i] = Lang::getString("game_18_shape_" + std::to_string(i + 1));
            colorTexts[i].clear();
        }
        nextLine.clear();
    } else if (l == 1) {
        for (std::size_t i = 0; i < colorTexts.size(); ++i)
            colorTexts[i] = Lang::getString("game_18_color_" + std::to_string(i + 1));
        if (chinese) nextLine = "\n";
    }
}

void Game_18::OnPractiseBegin() {
    SetLevel(0);
    // CheckPractise raises `level` directly, not through SetLevel, so the practice keeps the
    // level-0 texts and names shapes only.
    CheckPractise();
}

void Game_18::OnExamBegin() {
    // Practice overwrites entries 0 and 1, so the arrays may no longer hold each number once: the
    // last practice sentence leaves colorIndexs at {1, 2, 2, 3}. Shuffling that could give both
    // shapes the same colour.
    shapeIndexs = {0, 1, 2, 3};
    colorIndexs = {0, 1, 2, 3};
    scaleIndexs = {0, 1};
    // Also undoes the practice's step count in `level`.
    SetLevel(0);
}

// [SECTION] questions

void Game_18::CreateQuestion() {
    GameBase::CreateQuestion();
    positionText.clear();
    question.clear();
    reaction.clear();
    // ShowShapes only switches nodes on, so the previous picture has to be cleared first.
    HideShapes();

    if (!InExam()) {
        if (customQustion.empty()) return;
        const engine::JsonValue next = std::move(customQustion.front());
        customQustion.pop_front();
        sentenceType = next["type"].get<int>();
        for (std::size_t i = 0; i < 2; ++i) {
            shapeIndexs[i] = next["shape"][i].get<int>();
            colorIndexs[i] = next["color"][i].get<int>();
            scales[i] = next["scale"][i].get<int>();
            // The practice data counts anchors from 1, the array from 0.
            positionIndex[i] = next["pos"][i].get<int>() - 1;
        }
        // The size sentence has no "dir" entry, so it is read only for a position sentence.
        if (sentenceType != 0) dir = next["dir"].get<int>();
        answerIndex = next["answer"].get<int>();
        // A false practice sentence names the shapes in reversed order: the level-0 error. (A
        // true sentence before it leaves errorTypeIndex at 2, which would make a "false" sentence
        // that names the shapes unchanged, and so true.)
        errorTypeIndex = 0;
        ShowShapes();
        WriteSentence();
        return;
    }

    sentenceType = rand.Range(0, 2);
    type = typeCodes[std::size_t(sentenceType)];
    if (sentenceType == 1) {
        dir = rand.Range(0, 2);
        // Opposite anchors are two apart: dir 1 starts at 1 and gives {1, 3}, the left and right
        // pair, and dir 0 gives {0, 2}, the upper and lower pair. The swap below lets the
        // first-named shape stand on either side.
        const int first = dir == 1 ? 1 : 0;
        positionIndex = {first, first + 2};
        if (rand.Range(0, 2) == 1) std::swap(positionIndex[0], positionIndex[1]);
    } else {
        positionIndex = {4, 4};
    }
    // At level 0 this is always 0; at level 1 it is 0 or 1. WriteSentence replaces it with 2 if
    // the sentence turns out to be true.
    errorTypeIndex = rand.Range(0, level + 1);
    Shuffle(rand, colorIndexs);
    if (sentenceType == 1) {
        scales = {1, 1};
    } else {
        // The two scales are a permutation of 0 and 1, so one shape is always larger and the size
        // sentence has a clear answer.
        Shuffle(rand, scaleIndexs);
        scales = scaleIndexs;
    }
    // Never the same two shape-and-scale pictures as the last question, in either order.
    std::array<std::string, 2> codes;
    // Shape 2 at scale 1 has the code "21"; colours do not count. Four shapes give twelve ordered
    // pairs and at most two are refused, so a valid pair is always left. Before the first question
    // lastQuestions is empty and refuses nothing.
    do {
        Shuffle(rand, shapeIndexs);
        for (std::size_t i = 0; i < 2; ++i) codes[i] = std::to_string(shapeIndexs[i]) + std::to_string(scales[i]);
    } while ((codes[0] == lastQuestions[0] && codes[1] == lastQuestions[1]) ||
             (codes[0] == lastQuestions[1] && codes[1] == lastQuestions[0]));
    lastQuestions = codes;
    ShowShapes();
    for (std::size_t i = 0; i < 2; ++i) {
        if (i > 0) {
            question += ",";
            positionText += ",";
        }
        // The record describes the picture, so it is built before WriteSentence may swap the
        // indexes. Shapes 1 and 3 in colours 0 and 1, both large, at positions 0 and 2, give
        // "Sr1,Ty1" and "1,3".
        question += std::string(shapeCodes[std::size_t(shapeIndexs[i])]) + colorCodes[std::size_t(colorIndexs[i])] +
                    std::to_string(scales[i]);
        positionText += std::to_string(positionIndex[i] + 1);
    }
    answerIndex = rand.Range(0, 2);
    WriteSentence();
}

void Game_18::ShowShapes() {
    // Stays null for a position sentence, where both shapes are large and apart and the drawing
    // order does not matter.
    engine::Node* small = nullptr;
    for (std::size_t i = 0; i < 2; ++i) {
        engine::Node* object = objects[std::size_t(scales[i])][std::size_t(shapeIndexs[i])].Get();
        if (!object) continue;
        if (auto* graphic = object->GetComponent<engine::Graphic>())
            graphic->color = colors[std::size_t(colorIndexs[i])];
        object->SetWorldPosition(positions[std::size_t(positionIndex[i])]);
        object->SetActive(true);
        if (scales[i] == 0) small = object;
    }
    // The small shape is drawn in front of the large one it sits in.
    if (small) small->SetAsLastSibling();
}

void Game_18::WriteSentence() {
    // Take shapes {1, 3} in colours {0, 1}. Error 1 swaps only the colours and names shape 1 in
    // colour 1 and shape 3 in colour 0. Error 0 swaps both, so the full names change places. At
    // level 0 the colour swap cannot be seen because the colour names are empty, and the shape
    // swap alone makes the sentence false.
    if (answerIndex == 1) {
        std::swap(colorIndexs[0], colorIndexs[1]);
        if (errorTypeIndex == 0) std::swap(shapeIndexs[0], shapeIndexs[1]);
    } else {
        errorTypeIndex = 2;
    }
    std::string relation;
    if (sentenceType == 0) {
        // Scales and positions are never swapped, so the relation word stays true to the picture
        // and only the names can make the sentence wrong. Scales {1, 0} give "larger", as the
        // first shape is the large one.
        relation = sizeDescs[scales[1] < scales[0] ? 0 : 1];
    } else {
        // The direction is read from the anchors' actual places, not from their numbers. `dir`
        // only chooses the axis, with a greater y being higher.
        const engine::Vec3 a = positions[std::size_t(positionIndex[0])], b = positions[std::size_t(positionIndex[1])];
        if (dir == 1) relation = dirDescs[a.x < b.x ? 2 : 3];
        else relation = dirDescs[a.y > b.y ? 0 : 1];
    }
    const std::array<std::string, 6> args = {
        colorTexts[std::size_t(colorIndexs[0])], shapeTexts[std::size_t(shapeIndexs[0])], nextLine,
        colorTexts[std::size_t(colorIndexs[1])], shapeTexts[std::size_t(shapeIndexs[1])], relation};
    if (questionText) questionText->text = Format(questionTemplates[std::size_t(sentenceType)], args);
}

engine::JsonValue Game_18::CreateHistory() {
    engine::JsonValue record = engine::JsonValue::object();
    record["level"] = level;
    record["level_value"] = levelValue;
    record["type"] = type;
    record["question"] = question;
    record["param_1"] = positionText;
    // A true sentence is recorded as "*" here, because WriteSentence sets its error index to 2.
    record["wrong"] = errorCodes[std::size_t(errorTypeIndex)];
    record["right"] = answerCodes[std::size_t(answerIndex)];
    record["reaction"] = reaction;
    return record;
}

// [SECTION] answers

void Game_18::Answer(int index) {
    if (!IsRunActive()) return;
    // A timeout comes in as -1: `reaction` stays empty, as CreateQuestion left it, and -1 matches
    // neither answer, so it is judged wrong.
    if (index >= 0) reaction = answerCodes[std::size_t(index)];
    Judge(index == answerIndex);
}

void Game_18::OnPractiseWrong() { PractiseAnswer::Show(answerTips, answerIndex, answerBtns, nextButton); }

void Game_18::OnNextTapped() {
    if (!IsRunActive()) return;
    PlayClick();
    PractiseAnswer::Hide(answerTips, answerBtns, nextButton);
    // IsPractiseOver asks CheckPractise only after a right answer, so after a wrong one the check
    // happens here, once the player has seen the tip.
    if (CheckPractise()) EndPractise();
    else CreateQuestion();
}

bool Game_18::CheckPractise() {
    if (InExam()) return false;
    // The first call, from OnPractiseBegin, sees level 0 and queues the sentences. Later calls see
    // a higher level and only ask whether the queue is empty, so the practice ends after the last
    // queued sentence is dealt with.
    if (level++ == 0) {
        customQustion.clear();
        for (const char* text : PRACTISE_QUESTIONS)
            if (auto parsed = engine::ParseJson(text)) customQustion.push_back(*parsed);
        return false;
    }
    if (!customQustion.empty()) return false;
    GetNode()->SetActive(false);
    HideShapes();
    return true;
}

void Game_18::GameOver() {
    // A tap fills `reaction` and CreateQuestion empties it, so this passes on only a question that
    // ended without a tap.
    if (reaction.empty() && controller) controller->Next(true, false);
}

ENGINE_REGISTER_COMPONENT(Game_18)
