/*
 * Runs a matching game in which the player taps the card that equals a target in colour and shape,
 * or the one that shares neither with any target. OnOpen builds the colours and requests the
 * pictures; until SettleShapes sets `ready`, taps are dropped and CreateQuestion only leaves a
 * request for SettleShapes to fulfil. Each question moves its targets out of the `colorList` and
 * `spriteList` pools, which then hold non-target entries only, and the next question puts them
 * back. Answer saves a solved question, lets CheckLevel change the rule or level, and only then
 * draws the next.
 */
#include "Scripts/Game/Game_3.h"

#include "Scripts/Define.h"
#include "Scripts/Game/Game.h"
#include "Scripts/Utils/ActionManager.h"
#include "Scripts/Utils/Utils.h"
#include "core/Log.h"
#include "core/JsonColor.h"
#include "gfx/SpriteLibrary.h"
#include "platform/Settings.h"
#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/LayoutRebuilder.h"

#include <algorithm>

namespace {

void SetActive(engine::NodeRef ref, bool active) {
    if (engine::Node* n = ref.Get()) n->SetActive(active);
}

/// Takes a uniformly drawn entry out of `list` (which is not empty).
template <class T> T TakeFrom(std::vector<T>& list, engine::Rng& rand) {
    // The upper bound is exclusive, so the size itself can be passed; an empty list would leave no
    // valid index.
    const int at = rand.Range(0, int(list.size()));
    T out = std::move(list[std::size_t(at)]);
    list.erase(list.begin() + at);
    return out;
}

// Leaves the entry in the list and returns a reference into it, so copy the result before the list
// changes. The list must not be empty.
template <class T> const T& PickFrom(const std::vector<T>& list, engine::Rng& rand) {
    return list[std::size_t(rand.Range(0, int(list.size())))];
}

} // namespace

Game_3::Game_3() = default;

// [SECTION] set-up

std::vector<Game_3::ColorInfo> Game_3::BuildColorList(const std::optional<std::vector<std::string>>& colors) {
    // A configured list counts only when it has enough entries; a shorter one is dropped whole,
    // not topped up with defaults. Codes go by position, whatever the colour is.
    const bool own = colors && colors->size() >= std::size_t(COLOR_COUNT);
    std::vector<ColorInfo> list;
    for (std::size_t i = 0; i < std::size_t(COLOR_COUNT); ++i) {
        std::optional<engine::Color> color = engine::ParseColor(std::string_view(own ? (*colors)[i] : DEFAULT_HEX[i]));
        if (!color) {
            engine::Log::Warning("[Game_3] Colour '" + (*colors)[i] + "' does not parse; the default is used");
            color = engine::ParseColor(std::string_view(DEFAULT_HEX[i]));
        }
        list.push_back({color.value_or(engine::Color::White()), COLOR_CODES[i]});
    }
    return list;
}

void Game_3::OnOpen() {
    engine::Node* node = GetNode();
    for (int t = 0; t < TARGET_COUNT; ++t)
        cardTops[std::size_t(t)] = node->Find("Panel/Panel_Top/Button_" + std::to_string(t + 1));
    for (int i = 0; i < CARD_COUNT; ++i) {
        // The first three cards sit in the first row and the others in the second, but button
        // numbers run on across both, so card 3 is "Panel/Panel_2/Button_4".
        engine::Node* card =
            node->Find("Panel/Panel_" + std::string(i < 3 ? "1" : "2") + "/Button_" + std::to_string(i + 1));
        cards[std::size_t(i)] = card;
        if (!card) continue;
        cardImages[std::size_t(i)] = card->Find("Image");
        if (auto* button = card->GetComponent<engine::Button>())
            button->onClick.AddListener([this, i] {
                if (!IsRunActive() || !ready) return;
                PlayClick();
                Answer(i);
            });
    }
    secondRow = node->Find("Panel/Panel_2");
    hintSame = node->Find("Text_HintSame");
    hintDifferent = node->Find("Text_HintDifferent");

    colorList = BuildColorList(controller->currentGameData.colors);
    // The number of right answers at which CheckLevel switches to level 1.
    levelCondition = controller->currentGameData.level;
    questionType = 0;
    type = TYPE_CODES[0];
    ShowTypeHint();
    SetLevel(0);
    LoadShapes();
}

// Picture callbacks hold their own copy of `alive`; one that answers after destruction reads false
// and does not touch `this`.
void Game_3::OnDestroy() { *alive = false; }

void Game_3::LoadShapes() {
    const auto& images = controller->currentGameData.images;
    if (!images || images->size() < std::size_t(SHAPE_COUNT)) {
        SettleShapes();
        return;
    }
    arrived.clear();
    for (std::size_t i = 0; i < images->size(); ++i) arrived.push_back({nullptr, std::to_string(i + 1)});
    // The full count is set before the loop because a name without an address is answered inside
    // it; counting up one by one could reach zero and settle too early.
    pendingLoads = int(images->size());
    auto* utils = Utils::Instance();
    for (std::size_t i = 0; i < images->size(); ++i) {
        const std::string& name = (*images)[i];
        // A name without a stored address would never be answered: it counts as failed at once.
        if (!utils || engine::Settings::Current().GetString(name, "").empty()) {
            engine::Log::Warning("[Game_3] No address is stored for the picture '" + name + "'");
            OnShapeAnswered(i, nullptr);
            continue;
        }
        utils->LoadImage(name, [this, i, alive = alive](std::shared_ptr<engine::Sprite> sprite) {
            if (*alive) OnShapeAnswered(i, std::move(sprite));
        });
    }
    // All pictures may have been answered within the loop, and then no time limit is needed.
    if (ready) return;
    if (auto* actions = Actions())
        actions->StartDelayProcess(this, LOAD_LIMIT_SECONDS, [this] {
            if (ready) return;
            engine::Log::Warning("[Game_3] " + std::to_string(pendingLoads) +
                                 " picture(s) did not arrive in time; going on without them");
            SettleShapes();
        });
}

// Pictures may arrive in any order; `position` ties each to its code. Answers after settling, such
// as those later than the time limit, are ignored.
void Game_3::OnShapeAnswered(std::size_t position, std::shared_ptr<engine::Sprite> sprite) {
    if (ready || position >= arrived.size()) return;
    arrived[position].sprite = std::move(sprite);
    if (--pendingLoads <= 0) SettleShapes();
}

void Game_3::SettleShapes() {
    if (ready) return;
    shapes.clear();
    // Missing pictures are skipped without renumbering: if the second fails, the codes run "1",
    // "3", "4".
    for (const SpriteInfo& info : arrived)
        if (info.sprite) shapes.push_back(info);
    // Configured and built-in shapes are never mixed: with too few arrivals, even those that came
    // are discarded.
    recordShapes = int(shapes.size()) >= SHAPE_COUNT;
    if (!recordShapes) {
        if (!arrived.empty())
            engine::Log::Warning("[Game_3] " + std::to_string(shapes.size()) + " of " + std::to_string(arrived.size()) +
                                 " pictures arrived; the built-in shapes are used");
        shapes.clear();
        for (std::size_t i = 0; i < SHAPE_SPRITES.size(); ++i)
            shapes.push_back({engine::SpriteLibrary::Load(SHAPE_SPRITES[i]), std::to_string(i + 1)});
    }
    arrived.clear();
    spriteList = shapes;
    // Set before CreateQuestion, which would otherwise only register another wait.
    ready = true;
    if (waitingForShapes && IsRunActive()) CreateQuestion();
}

// [SECTION] questions

void Game_3::ShowOn(engine::NodeRef image, const ColorInfo& color, const SpriteInfo& shape) {
    engine::Node* n = image.Get();
    auto* picture = n ? n->GetComponent<engine::Image>() : nullptr;
    if (!picture) return;
    picture->sprite = shape.sprite;
    picture->color = color.color;
}

void Game_3::ShowTypeHint() {
    SetActive(hintSame, questionType == 0);
    SetActive(hintDifferent, questionType == 1);
}

void Game_3::CreateQuestion() {
    if (!ready) {
        // The first question waits for the shapes (SettleShapes asks again).
        waitingForShapes = true;
        return;
    }
    waitingForShapes = false;
    GameBase::CreateQuestion();
    rightCode.clear();
    wrongCode.clear();
    question.clear();
    reaction.clear();
    // The right card's position is drawn first; the loop below then fills that slot by its own
    // rule.
    answerIndex = rand.Range(0, currentCardSize);

    // The previous targets go back before new ones are drawn; otherwise the pools would shrink
    // with every question.
    colorList.insert(colorList.end(), topColorList.begin(), topColorList.end());
    spriteList.insert(spriteList.end(), topSpriteList.begin(), topSpriteList.end());
    topColorList.clear();
    topSpriteList.clear();
    // Level 0 shows one target and level 1 two. Since a drawn entry leaves its pool, two targets
    // never share a colour or a shape.
    for (int t = 0; t <= level && t < TARGET_COUNT; ++t) {
        topColorList.push_back(TakeFrom(colorList, rand));
        topSpriteList.push_back(TakeFrom(spriteList, rand));
        engine::Node* top = cardTops[std::size_t(t)].Get();
        ShowOn(top ? top->Find("Image") : nullptr, topColorList.back(), topSpriteList.back());
        question += topColorList.back().code + topSpriteList.back().code;
    }

    questionList.clear();
    const bool same = questionType == 0;
    for (int i = 0; i < currentCardSize; ++i) {
        ColorInfo color;
        SpriteInfo shape;
        if (i == answerIndex) {
            if (same) {
                // One index serves both lists, so colour and shape come from the same target and
                // not from a mix of two.
                const int t = rand.Range(0, int(topColorList.size()));
                color = topColorList[std::size_t(t)];
                shape = topSpriteList[std::size_t(t)];
            } else {
                // The pools no longer hold target entries, so this card shares neither attribute
                // with any target.
                color = PickFrom(colorList, rand);
                shape = PickFrom(spriteList, rand);
            }
            rightCode = color.code + shape.code;
        } else {
            // Every other card shares one attribute with a target at most (in "D" exactly one),
            // and no card repeats another's code.
            do {
                // Under the "same" rule half of the draws share nothing with a target, a quarter
                // share a colour and a quarter a shape; under the other rule it is half colour,
                // half shape. No draw takes both from the targets, so a second right card cannot
                // arise and the right code need not be in `questionList`.
                const bool neither = same && rand.Range(0, 2) == 0;
                const bool targetColor = !neither && rand.Range(0, 2) == 0;
                color = neither || !targetColor ? PickFrom(colorList, rand) : PickFrom(topColorList, rand);
                shape = neither || targetColor ? PickFrom(spriteList, rand) : PickFrom(topSpriteList, rand);
            } while (std::find(questionList.begin(), questionList.end(), color.code + shape.code) !=
                     questionList.end());
            questionList.push_back(color.code + shape.code);
        }
        cardCodes[std::size_t(i)] = color.code + shape.code;
        ShowOn(cardImages[std::size_t(i)], color, shape);
    }
}

engine::JsonValue Game_3::CreateHistory() {
    // The base record with "right" before "reaction".
    engine::JsonValue record = GameBase::CreateHistory();
    record.erase("reaction");
    record["right"] = rightCode;
    record["reaction"] = reaction;
    // "*" stands for a question solved without a wrong tap.
    record["wrong"] = wrongCode.empty() ? std::string("*") : wrongCode;
    return record;
}

// [SECTION] judging

std::string Game_3::WrongLetter(const std::string& tapped, const std::string& right) {
    // Compares with the right card, not with the targets. The first character is the colour and
    // the rest the shape: against "R3", "R5" gives "S", "B3" gives "C" and "B5" gives "B".
    if (tapped.empty() || right.empty()) return "B";
    const bool sameColor = tapped[0] == right[0];
    const bool sameShape = tapped.substr(1) == right.substr(1);
    if (sameColor && !sameShape) return "S";
    if (!sameColor && sameShape) return "C";
    return "B";
}

void Game_3::Answer(int card) {
    if (!IsRunActive() || !ready || card < 0 || card >= currentCardSize) return;
    const std::string& code = cardCodes[std::size_t(card)];
    // A wrong tap leaves the question open, so codes pile up: "B3" and then the right "R3" record
    // "B3R3", with "C" in `wrongCode`.
    reaction += code;
    if (card != answerIndex) {
        controller->Wrong(true);
        wrongCode += WrongLetter(code, rightCode);
        return;
    }
    const bool first = controller->Right(true);
    // Saved before CheckLevel changes the type and level and before CreateQuestion clears the
    // codes CreateHistory reads.
    SaveQuestion();
    if (first) CheckLevel();
    if (IsRunActive()) CreateQuestion();
}

void Game_3::GameOver() {
    // Before the shapes were settled no question was shown: there is nothing to save.
    if (controller && ready) controller->Next(true, controller->GetReactionCount() > 0);
}

// [SECTION] levels

void Game_3::CheckLevel() {
    if (!controller) return;
    const int rights = controller->rightCount;
    // Zero is excluded because it is a multiple of every block size and would flip the rule before
    // any right answer.
    if (rights > 0 && rights % TYPE_BLOCK == 0) {
        questionType = 1 - questionType;
        type = TYPE_CODES[std::size_t(questionType)];
        ShowTypeHint();
    }
    // Tests for equality, so the switch happens when the count hits the value exactly; with 12, on
    // the twelfth right answer.
    if (levelCondition == rights) SetLevel(1);
}

void Game_3::SetLevel(int l) {
    // Levels outside 0 and 1 are clamped, which keeps the card count, the second target and the
    // second row in step.
    level = std::clamp(l, 0, 1);
    currentCardSize = level == 0 ? 3 : CARD_COUNT;
    SetActive(cardTops[1], level == 1);
    SetActive(secondRow, level == 1);
    levelValue = currentCardSize;
    // Showing or hiding a row and a target changes what the panel has to arrange, so its layout is
    // rebuilt at once.
    if (engine::Node* panel = GetNode()->Find("Panel")) engine::LayoutRebuilder::ForceRebuild(panel);
}

ENGINE_REGISTER_COMPONENT(Game_3)
