#include "Scripts/Game/Game_16.h"

#include "Scripts/Define.h"
#include "Scripts/Game/Game.h"
#include "Scripts/Utils/ActionManager.h"
#include "Scripts/Utils/AudioManager.h"
#include "Scripts/Utils/Utils.h"
#include "anim/Animation.h"
#include "core/Engine.h"
#include "core/JsonColor.h"
#include "gfx/SpriteLibrary.h"
#include "scene/SceneManager.h"
#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/LayoutRebuilder.h"

#include <algorithm>
#include <numeric>

namespace {

void SetActive(engine::NodeRef ref, bool active) {
    if (engine::Node* n = ref.Get()) n->SetActive(active);
}

engine::Image* ImageOf(engine::NodeRef ref) {
    engine::Node* n = ref.Get();
    return n ? n->GetComponent<engine::Image>() : nullptr;
}

/// Gives the element the picture at its natural size.
void SetPicture(engine::NodeRef ref, std::shared_ptr<engine::Sprite> sprite) {
    if (engine::Image* image = ImageOf(ref)) {
        image->sprite = std::move(sprite);
        image->SetNativeSize();
    }
}

engine::Node* FirstChild(engine::NodeRef ref) {
    engine::Node* n = ref.Get();
    return n && n->ChildCount() > 0 ? n->Child(0) : nullptr;
}

} // namespace

Game_16::Game_16() { hasPractise = true; }

void Game_16::Configure(const engine::JsonValue& props) {
    GameBase::Configure(props);
    cakeColor = engine::JsonColor(props, "cakeColor", cakeColor);
    smoke = engine::JsonString(props, "smoke", smoke);
}

float& Game_16::LimitSeconds() { return controller ? controller->currentGameData.reaction : noLimit; }

// [SECTION] set-up

void Game_16::OnOpen() {
    for (int s = 0; s < int(sprites.size()); ++s)
        sprites[std::size_t(s)] =
            engine::SpriteLibrary::Load(SPRITE_FOLDER + std::string("bread_") + std::to_string(s + 1));
    engine::Node* node = GetNode();
    trayPanel = node->Find("Panel_1");
    platePanel = node->Find("Panel_2");
    cover = node->Find("Panel_1/Image_Cover");
    smokePanel = node->Find("Panel_2/Panel_Smoke");
    for (int r = 0; r < ROW_COUNT; ++r) {
        const std::string row = "Panel/Panel_" + std::to_string(r + 1);
        trayRows[std::size_t(r)] = node->Find("Panel_1/" + row);
        plateRows[std::size_t(r)] = node->Find("Panel_2/" + row);
    }
    for (int k = 0; k < HOLE_COUNT; ++k) {
        const std::string row = "Panel/Panel_" + std::to_string(k / 2 + 1) + "/";
        const std::string hole = std::to_string(k + 1);
        questionCakeImages[std::size_t(k)] = node->Find("Panel_1/" + row + "Image_" + hole);
        answerCakeImages[std::size_t(k)] = node->Find("Panel_2/" + row + "Image_" + hole);
        answerWrongObjs[std::size_t(k)] = node->Find("Panel_2/" + row + "Image_Wrong_" + hole);
        engine::Node* button = node->FindOrNull("Panel_2/" + row + "Button_" + hole);
        answerBtns[std::size_t(k)] = button ? button->GetComponent<engine::Button>() : nullptr;
        if (auto* b = answerBtns[std::size_t(k)]) b->onClick.AddListener([this, k] { OnHoleTapped(k); });
    }
    defaultReaction = controller->currentGameData.reaction;
    cakeIndexs = {0, 1, 2, 3};
    EnableCake(false);
}

void Game_16::OnHoleTapped(int index) {
    if (!answering || !IsRunActive()) return;
    PlayClick();
    if (auto* button = answerBtns[std::size_t(index)]) button->SetInteractable(false);
    Answer(index);
}

void Game_16::EnableCake(bool enable) {
    for (int k = 0; k < currentHoleSize && k < HOLE_COUNT; ++k)
        if (auto* button = answerBtns[std::size_t(k)]) button->SetInteractable(enable);
}

// [SECTION] levels and practice

void Game_16::SetLevel(int l) {
    level = l;
    if (l >= 0 && l < TABLE_LEVELS) {
        const LevelRow& row = LEVELS[std::size_t(l)];
        currentHoleSize = row.holes;
        currentCakeMinSize = row.firstPieces;
        currentCakeMaxSize = row.maxPieces;
        for (int r = 0; r < ROW_COUNT; ++r) {
            SetActive(trayRows[std::size_t(r)], r < row.rows);
            SetActive(plateRows[std::size_t(r)], r < row.rows);
        }
    }
    const std::string tray = SPRITE_FOLDER + std::string("bake_x") + std::to_string(currentHoleSize);
    SetPicture(trayPanel, engine::SpriteLibrary::Load(tray + "_left"));
    SetPicture(platePanel, engine::SpriteLibrary::Load(tray + "_right"));
    SetPicture(cover, engine::SpriteLibrary::Load(tray + "_back"));
    for (engine::NodeRef panel : {trayPanel, platePanel})
        if (engine::Node* n = panel.Get()) engine::LayoutRebuilder::ForceRebuild(n);
    cakeIndexs.resize(std::size_t(currentHoleSize));
    std::iota(cakeIndexs.begin(), cakeIndexs.end(), 0);
    levelValue = currentHoleSize / 2 + 20;
}

void Game_16::CheckLevel() {
    if (!InExam() || !controller || !controller->IsNextLevel()) return;
    controller->ResetAnswerList();
    SetLevel(level + 1);
}

bool Game_16::CheckPractise(int action) {
    if (InExam()) return false;
    if (action == -1) {
        customQustion = {0, 0, 1};
        LimitSeconds() = 0;
    }
    if (!customQustion.empty()) {
        const int next = customQustion.front();
        customQustion.pop_front();
        SetLevel(next);
        return false;
    }
    Utils::RemoveAllChild(smokePanel.Get());
    LimitSeconds() = defaultReaction;
    return true;
}

// [SECTION] a tray

void Game_16::CreateQuestion() {
    GameBase::CreateQuestion();
    answerList.clear();
    reaction.clear();
    reactionCount = 0;
    const int count = std::min(currentCakeMinSize, currentCakeMaxSize);
    currentCakeMinSize = count;

    // Two trays in a row never use the same holes (there are always other sets to draw).
    std::string code;
    do {
        rand.Shuffle(cakeIndexs);
        std::vector<int> holes(cakeIndexs.begin(), cakeIndexs.begin() + count);
        std::sort(holes.begin(), holes.end());
        code.clear();
        for (int hole : holes) code += (code.empty() ? "" : ",") + std::to_string(hole + 1);
        answerList = std::move(holes);
    } while (code == question);
    question = code;
    type = std::to_string(count);

    for (int k = 0; k < HOLE_COUNT; ++k)
        for (const auto* images : {&questionCakeImages, &answerCakeImages, &answerWrongObjs})
            SetActive((*images)[std::size_t(k)], false);
    for (int c = 0; c < count; ++c) {
        const engine::NodeRef dough = questionCakeImages[std::size_t(cakeIndexs[std::size_t(c)])];
        SetPicture(dough, sprites[std::size_t(rand.Range(0, 2))]);
        if (engine::Image* image = ImageOf(dough)) image->color = engine::Color::White();
        SetActive(dough, true);
    }
    answering = true;
    EnableCake(true);
}

void Game_16::ShowPiece(engine::NodeRef ref, int sprite, engine::Color color) {
    SetPicture(ref, sprites[std::size_t(sprite)]);
    if (engine::Image* image = ImageOf(ref)) image->color = color;
    SetActive(ref, true);
}

void Game_16::Answer(int index) {
    if (!answering || !IsRunActive() || index >= currentHoleSize) return;
    if (index >= 0) reaction += (reaction.empty() ? "" : ",") + std::to_string(index + 1);

    if (index >= 0 && std::find(answerList.begin(), answerList.end(), index) != answerList.end()) {
        ++reactionCount;
        ShowPiece(answerCakeImages[std::size_t(index)], rand.Range(0, 2), engine::Color::White());
        if (reactionCount < int(answerList.size())) return;
        answering = false;
        EnableCake(false);
        controller->Right(false); // the sound comes with the baked pieces
        SaveQuestion();
        reaction.clear();
        ++currentCakeMinSize;
        playTray([this] {
            CheckLevel();
            if (CheckPractise(0)) EndPractise();
            else CreateQuestion();
        });
        return;
    }

    answering = false;
    EnableCake(false);
    controller->Wrong(true);
    SaveQuestion();
    reaction.clear();
    for (int hole : answerList) {
        engine::Node* piece = answerCakeImages[std::size_t(hole)].Get();
        if (!piece || !piece->ActiveSelf()) SetActive(answerWrongObjs[std::size_t(hole)], true);
    }
    auto* actions = Actions();
    if (!actions) return;
    actions->StartDelayProcess(this, WRONG_SECONDS, [this] {
        // The clock may have ended the run meanwhile: then it has been ended once, and stays so.
        if (!IsRunActive()) return;
        for (int hole : answerList) {
            SetActive(questionCakeImages[std::size_t(hole)], false);
            SetActive(answerCakeImages[std::size_t(hole)], false);
            SetActive(answerWrongObjs[std::size_t(hole)], false);
        }
        if (IsPractising()) {
            if (CheckPractise(1)) EndPractise();
            else CreateQuestion();
        } else if (controller->IsThreshold(false)) {
            controller->GameOver();
        } else {
            CreateQuestion();
        }
    });
}

// [SECTION] the tray turning over

void Game_16::playTray(std::function<void()> callback) {
    engine::Node* tray = trayPanel.Get();
    auto* anim = tray ? tray->GetComponent<engine::Animation>() : nullptr;
    auto* actions = Actions();
    if (!actions || !anim) {
        Baked();
        if (callback) callback();
        return;
    }
    actions->PlayAnimation(this, anim, TRAY_CLIPS[0], [this, anim, callback] {
        SetActive(cover, true);
        Actions()->PlayAnimation(this, anim, TRAY_CLIPS[1], [this, anim, callback] {
            auto* engine = engine::Engine::CurrentOrNull();
            if (engine::Node* panel = smokePanel.Get(); panel && engine) {
                // Earlier puffs have long faded: only the newest is kept.
                Utils::RemoveAllChild(panel);
                if (engine::Node* puff = engine->Scenes().Instantiate(smoke, panel)) {
                    puff->Rect().localScale = {1, 1, 1};
                    puff->Rect().anchoredPosition = {0, 0};
                }
            }
            Actions()->StartDelayProcess(this, SMOKE_SECONDS, [this, anim, callback] {
                Baked();
                Actions()->PlayAnimation(this, anim, TRAY_CLIPS[2], [this, anim, callback] {
                    SetActive(cover, false);
                    Actions()->PlayAnimation(
                        this, anim, TRAY_CLIPS[3],
                        [this, callback] {
                            for (int hole : answerList) {
                                SetActive(answerCakeImages[std::size_t(hole)], false);
                                if (engine::Node* decoration = FirstChild(answerCakeImages[std::size_t(hole)]))
                                    decoration->SetActive(true);
                            }
                            if (callback) callback();
                        },
                        SETTLE_SECONDS);
                });
            });
        });
    });
}

void Game_16::Baked() {
    if (controller && controller->audioManager) controller->audioManager->PlaySound(Define::Right);
    for (int hole : answerList) {
        const engine::NodeRef piece = answerCakeImages[std::size_t(hole)];
        if (engine::Node* decoration = FirstChild(piece)) decoration->SetActive(false);
        ShowPiece(piece, 2 + rand.Range(0, 2), cakeColor);
        SetActive(questionCakeImages[std::size_t(hole)], false);
    }
}

void Game_16::GameOver() {
    // A tray being answered when the clock ran out is saved with its taps.
    if (!reaction.empty() && controller) controller->Next(true, true);
}

ENGINE_REGISTER_COMPONENT(Game_16)
