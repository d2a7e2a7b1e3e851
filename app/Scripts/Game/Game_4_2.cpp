/*
 * Plays the egg-and-stone game one row per tap instead of in free fall. Rows wait in questionQ,
 * lowest first, and Answer compares the tapped lane with the front row. A wrong tap leaves the row
 * in place; a right one removes it, and Move puts the basket in the lane and lowers both panels'
 * targets by one row. Update then glides the panels to those targets, and CheckMoveEnd lifts a
 * panel that has run out at the bottom back to the top. Answered objects fade out and return to
 * the pool.
 */
#include "Scripts/Game/Game_4_2.h"

#include "Scripts/Game/EggStonePools.h"
#include "Scripts/Game/Game.h"
#include "Scripts/Utils/ActionManager.h"
#include "anim/Animation.h"
#include "core/Clock.h"
#include "core/Log.h"
#include "core/Screen.h"
#include "ui/Button.h"

#include <algorithm>
#include <cmath>

Game_4_2::Game_4_2() {
    // A wrong tap leaves the row; it is saved once, when answered right.
    keepsQuestionOpen = true;
}

// [SECTION] set-up

float Game_4_2::VerticalScale() const {
    const float s = GetNode()->WorldScale().y;
    return s > 0 ? s : 1.f;
}

void Game_4_2::OnOpen() {
    engine::Node* node = GetNode();
    basket = node->Find("Image_Basket");
    bgs = {node->Find("Panel_Play/Panel_1"), node->Find("Panel_Play/Panel_2")};
    EggStonePools::CheckTemplates("Game_4_2");

    engine::Node* basketNode = basket.Get();
    engine::Node* lanes[2] = {node->Find("Image_Left"), node->Find("Image_Right")};
    if (!basketNode || !lanes[0] || !lanes[1] || !bgs[0] || !bgs[1]) {
        engine::Log::Error("[Game_4_2] The screen lacks its basket, lanes or panels; the game stays idle");
        SetEnabled(false);
        return;
    }
    const engine::Vec3 basketAt = basketNode->WorldPosition();
    for (int i = 0; i < 2; ++i) {
        // The lane gives the horizontal position and the basket the height and depth, so a step
        // moves the basket sideways only.
        basketPos[i] = {lanes[i]->WorldPosition().x, basketAt.y, basketAt.z};
        objectNextPos[i] = basketPos[i];
    }
    basketNode->SetWorldPosition(basketPos[0]);

    startBgPos = bgs[1]->WorldPosition();
    endBgPos = {bgs[0]->WorldPosition(), bgs[1]->WorldPosition()};
    bgH = bgs[0]->RectSize().y * VerticalScale();
    // The height at which a panel wraps: one panel height below where the first panel rests.
    endBgY = endBgPos[0].y - bgH;
    // The screen height in whole pixels, divided in whole pixels.
    const int screenPixels = int(std::lround(engine::Screen::REFERENCE_HEIGHT * VerticalScale()));
    offset = float(screenPixels / ROWS_PER_SCREEN);

    const std::array<const char*, 2> buttons = {"Panel_Buttons/Button_Left", "Panel_Buttons/Button_Right"};
    for (int i = 0; i < 2; ++i)
        if (engine::Node* b = node->Find(buttons[std::size_t(i)]))
            if (auto* button = b->GetComponent<engine::Button>()) button->onClick.AddListener([this, i] { Answer(i); });

    // The waiting rows, in either mode: the first one spacing above the basket. The run's start
    // (right after this, in the same call) creates the last one.
    for (auto& p : objectNextPos) p.y += offset;
    // The first row uses the heights just set; each later one is placed above the object before
    // it.
    for (int i = 0; i < ROW_COUNT - 1; ++i) CreateQuestion();
}

// [SECTION] scrolling

void Game_4_2::Update() {
    const float step = float(speed) * VerticalScale() * engine::Time::deltaTime();
    for (int i = 0; i < 2; ++i) {
        engine::Node* panel = bgs[std::size_t(i)].Get();
        if (!panel) continue;
        engine::Vec3 p = panel->WorldPosition();
        const engine::Vec3& target = endBgPos[std::size_t(i)];
        // Exact comparison works because the last step of a glide assigns the target itself.
        if (p.y == target.y && p.x == target.x) continue;
        const engine::Vec3 d = {target.x - p.x, target.y - p.y, target.z - p.z};
        const float distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        if (distance <= step) {
            p = target;
        } else {
            // The part of the remaining way covered in this frame: with 100 left and a step of 25,
            // k is 0.25. A step as long as the rest lands on the target, so the panel never
            // overshoots.
            const float k = step / distance;
            p = {p.x + d.x * k, p.y + d.y * k, p.z + d.z * k};
        }
        panel->SetWorldPosition(p);
        CheckMoveEnd(i);
    }
}

// Lifts position and target by the same amount, so the rest of the glide keeps its length. With
// endBgY -1920 and startBgPos.y 1920, a panel at -1930 heading for -2000 goes to 1910 heading for
// 1840, 70 to go both times.
void Game_4_2::CheckMoveEnd(int panel) {
    engine::Node* node = bgs[std::size_t(panel)].Get();
    if (!node) return;
    engine::Vec3 p = node->WorldPosition();
    if (p.y > endBgY) return;
    const float passed = endBgY - p.y;
    p.y = startBgPos.y - passed;
    node->SetWorldPosition(p);
    engine::Vec3& target = endBgPos[std::size_t(panel)];
    target.y = startBgPos.y - (endBgY - target.y);
}

void Game_4_2::Move(int lane) {
    if (engine::Node* b = basket.Get()) b->SetWorldPosition(basketPos[std::size_t(lane)]);
    // New rows go onto the other panel once the last row's height lies more than a panel height
    // above the current one. This is decided before the loop below moves the panels.
    if (engine::Node* current = bgs[std::size_t(currentBgIndex)].Get())
        if (objectNextPos[0].y > current->WorldPosition().y + bgH) currentBgIndex = 1 - currentBgIndex;
    for (int i = 0; i < 2; ++i) {
        engine::Node* panel = bgs[std::size_t(i)].Get();
        if (!panel) continue;
        // Ends a glide still running before the target drops by another row, so quick taps start
        // from whole rows. The target is lowered before CheckMoveEnd, which has to shift both
        // together.
        panel->SetWorldPosition(endBgPos[std::size_t(i)]);
        endBgPos[std::size_t(i)].y -= offset;
        CheckMoveEnd(i);
    }
    // Fades still running from the answer before end here; their objects go back to the pools.
    while (!finishObjQ.empty()) {
        RecycleObject(finishObjQ.front().Get());
        finishObjQ.pop_front();
        finishSerials.pop_front();
    }
}

// [SECTION] rows

void Game_4_2::CreateQuestion() {
    GameBase::CreateQuestion();
    reaction.clear();
    Question row;
    row.answerIndex = rand.Range(0, 2);
    // The spacing is taken from where the last object is now, since the panels may have moved
    // since it was placed.
    if (engine::Node* last = lastQuestionObj.Get())
        for (auto& p : objectNextPos) p.y = last->WorldPosition().y + offset;
    const int kind = rand.Range(0, 2);
    row.code = kind == Egg ? "S" : "D";
    // An egg lies in the lane to step into; a stone in the other one.
    const int objectLane = kind == Egg ? row.answerIndex : 1 - row.answerIndex;

    engine::Node* panel = bgs[std::size_t(currentBgIndex)].Get();
    engine::Node* object = panel ? GenerateObject(kind) : nullptr;
    if (!object) return;
    if (object->Parent() != panel) object->SetParent(panel);
    object->Rect().localScale = {1, 1, 1};
    object->SetWorldPosition(objectNextPos[std::size_t(objectLane)]);
    // One of the two lanes is filled; Answer and GameOver find the object's lane by the reference
    // whose id is not 0.
    row.objects[std::size_t(objectLane)] = object;
    lastQuestionObj = object;
    questionQ.push_back(std::move(row));
}

engine::Node* Game_4_2::GenerateObject(int kind) {
    return EggStonePools::Take(objectQ, kind, bgs[std::size_t(currentBgIndex)].Get());
}

void Game_4_2::RecycleObject(engine::Node* object) {
    // The game's own node holds the pool: off the panels, out of sight.
    EggStonePools::Return(objectQ, object, GetNode());
}

// Move may already have recycled the object, and the pool may have handed it out again. Its serial
// is then missing from the list and the late callback does nothing, where a search by object could
// pull a live row off the board.
void Game_4_2::FinishFade(engine::NodeRef object, std::uint64_t serial) {
    for (std::size_t i = 0; i < finishSerials.size(); ++i) {
        if (finishSerials[i] != serial) continue;
        finishObjQ.erase(finishObjQ.begin() + std::ptrdiff_t(i));
        finishSerials.erase(finishSerials.begin() + std::ptrdiff_t(i));
        RecycleObject(object.Get());
        return;
    }
}

// [SECTION] answers

std::string Game_4_2::LaneCode(int lane) { return lane == 1 ? "R" : "L"; }

void Game_4_2::Answer(int lane) {
    if (!IsRunActive() || questionQ.empty() || (lane != 0 && lane != 1)) return;
    reaction += LaneCode(lane);
    const Question& lowest = questionQ.front();
    type = lowest.code;
    const int objectLane = lowest.objects[0].id != 0 ? 0 : 1;
    // Records where the object lies, not the lane to tap: a stone on the left gives "L", while the
    // right tap is "R".
    question = LaneCode(objectLane);
    if (lane != lowest.answerIndex) {
        Judge(false);
        return;
    }
    // Copied before the pop, which ends the life of the row that lowest refers to.
    const engine::NodeRef object = lowest.objects[std::size_t(objectLane)];
    questionQ.pop_front();
    // Has to run before this object joins finishObjQ, because Move empties that queue and would
    // cut its fade short.
    Move(lane);
    if (engine::Node* n = object.Get()) {
        const std::uint64_t serial = ++answerSerial;
        // The object and its serial go into two queues that must stay the same length, as
        // FinishFade uses one index for both.
        finishObjQ.push_back(object);
        finishSerials.push_back(serial);
        auto* clip = n->GetComponent<engine::Animation>();
        auto* actions = Actions();
        // Without a clip or the action manager the object goes back to the pool at once.
        if (clip && actions)
            actions->PlayAnimation(this, clip, "fadeout", [this, object, serial] { FinishFade(object, serial); });
        else FinishFade(object, serial);
    }
    Judge(true);
}

// Reports the lowest open row with "*", which replaces the letters of earlier wrong taps on it.
void Game_4_2::GameOver() {
    Game* game = controller;
    if (!game || questionQ.empty()) return;
    const Question& lowest = questionQ.front();
    reaction = "*";
    type = lowest.code;
    question = LaneCode(lowest.objects[0].id != 0 ? 0 : 1);
    game->Next(true, false);
}

ENGINE_REGISTER_COMPONENT(Game_4_2)
