/*
 * Scrolls a panel of eggs and stones down to a basket and judges each arrival by the lane the
 * basket is in. CreateQuestion hangs an object on the moving panel and adds its entry at the back
 * of questionQ; Update scrolls the panel, and a contact reaches OnContact, which disarms the
 * object and lets Answer judge the front entry. That pairing needs objects to arrive in the order
 * they were created, so both queues run oldest first and the spacing has a floor. After the board
 * is cleared a new batch must follow, and it waits while leveUpShow is set.
 */
#include "Scripts/Game/Game_4.h"

#include "Scripts/Components/UICollisionHandler.h"
#include "Scripts/Define.h"
#include "Scripts/Game/EggStonePools.h"
#include "Scripts/Game/ExtraSettings.h"
#include "Scripts/Game/Game.h"
#include "Scripts/Game/LevelUpBanner.h"
#include "Scripts/Utils/ActionManager.h"
#include "Scripts/Utils/SystemManager.h"
#include "anim/Animation.h"
#include "core/Clock.h"
#include "core/Engine.h"
#include "core/Log.h"
#include "physics/Collider2D.h"
#include "scene/Assets.h"
#include "scene/SceneManager.h"
#include "ui/Button.h"
#include "ui/Graphic.h"
#include "ui/LayoutRebuilder.h"

#include <algorithm>
#include <cmath>

namespace {

/// Seconds per screen height of the set-up and practice speed.
constexpr float DEFAULT_SCREEN_SECONDS = 1.5f;

} // namespace

Game_4::Game_4() {
    hasPractise = true;
    startDelay = START_DELAY;
    levelRule = LevelRule::Window;
}

// [SECTION] set-up

void Game_4::ReadConfiguration(const ExtraSettings& extra) {
    // At this point offset still holds a divisor; OnOpen turns it into layout units right
    // afterwards, so 2 becomes 1920 / 2 = 960. Lists whose key is absent from the record are left
    // as they are.
    startPos = extra.PositiveNumber("start_pos", startPos);
    offset = extra.PositiveNumber("offset", offset);
    if (extra.Has("offsets")) offsetList = extra.Numbers("offsets");
    if (extra.Has("basket")) {
        basketList.clear();
        for (float v : extra.Numbers("basket")) basketList.push_back(int(v));
    }
    if (extra.Has("speeds")) {
        speedList.clear();
        // Milliseconds per screen height become seconds: 1500 is stored as 1.5, which SetLevel
        // turns into 1920 / 1.5 = 1280 layout units per second.
        for (float ms : extra.Numbers("speeds")) speedList.push_back(ms / 1000.f);
    }
}

bool Game_4::OpenStepVariant(const ExtraSettings& extra) {
    const std::string variant = extra.String("variant", "");
    if (variant == "falling") return false;
    auto* engine = engine::Engine::CurrentOrNull();
    if (variant != "step" || !engine) {
        engine::Log::Info("[Game_4] Variant \"" + variant +
                          "\" is not one of \"falling\" or \"step\": the falling game");
        return false;
    }
    // The stepwise game takes this screen's place: it registers with the controller when its
    // screen loads, and this one stays idle and hidden.
    SetEnabled(false);
    GetNode()->SetActive(false);
    engine->Scenes().LoadAdditive(STEP_VARIANT_SCENE);
    return true;
}

void Game_4::OnOpen() {
    const ExtraSettings extra = ExtraSettings::Of(controller->currentGameData);
    // Leaves before nodes are looked up or listeners added, because the stepwise screen has taken
    // over.
    if (OpenStepVariant(extra)) return;
    engine::Node* node = GetNode();
    centerText = RefOrNull("centerText");
    basket = node->Find("Image_Basket");
    if (engine::Node* b = basket.Get()) basketAnims = {b->Find("Image_Right"), b->Find("Image_Wrong")};
    bgs = {node->Find("Panel_Play/Panel_1"), node->Find("Panel_Play/Panel_2")};
    for (int i = 0; i < 3; ++i) basketObjs[i] = node->Find("Panel_Basket/Button_" + std::to_string(i + 1));
    EggStonePools::CheckTemplates("Game_4");
    if (engine::Node* rest = bgs[0].Get()) endBgPos = rest->WorldPosition();

    ReadConfiguration(extra);
    // The field changes its unit here, so this must run once, after ReadConfiguration. The floor
    // wins for large divisors: 8 would give 240, so 320 is used.
    offset = std::max(MIN_SPACING, SCREEN_HEIGHT / offset);
    speed = SCREEN_HEIGHT / DEFAULT_SCREEN_SECONDS;
    if (engine::Node* recycle = node->Find("Panel_Recycle")) recycleY = recycle->WorldPosition().y;
    // Saved after the conversion, in layout units; SetPractiseStep restores it when the steps run
    // out.
    defaultOffset = offset;
    if (auto* system = SystemManager::Instance())
        levelUpSeconds = std::max(0.f, system->GetFloat("level_up_seconds", levelUpSeconds));

    for (int i = 0; i < 3; ++i)
        if (engine::Node* lane = basketObjs[i].Get())
            if (auto* button = lane->GetComponent<engine::Button>())
                button->onClick.AddListener([this, i] {
                    PlayClick();
                    SetBasketPosition(i);
                });
    // Basket and Panel_Die share one handler. Answer tells a catch from a miss by comparing lanes,
    // so it does not matter which of the two was touched.
    for (engine::Node* catcher : {basket.Get(), node->Find("Panel_Die")})
        if (catcher)
            if (auto* handler = catcher->GetComponent<UICollisionHandler>())
                handler->onCollisionEnter.AddListener([this](engine::Collider2D* other) { OnContact(other); });
}

// At a scale of 0.5, 320 layout units are 160 world units. A scale of zero or less counts as 1, so
// spacing and fall speed do not collapse to nothing.
float Game_4::VerticalScale() const {
    const float s = GetNode()->WorldScale().y;
    return s > 0 ? s : 1.f;
}

// Levels outside the list and counts other than 2 or 3 fall back to DEFAULT_LANES, so an entry of
// 5 gives 2.
int Game_4::LaneCount(int l) const {
    if (l < 0 || l >= int(basketList.size())) return DEFAULT_LANES;
    const int lanes = basketList[std::size_t(l)];
    return lanes == 2 || lanes == 3 ? lanes : DEFAULT_LANES;
}

int Game_4::ShownLaneCount() const { return shownLanes; }

// [SECTION] run

void Game_4::OnPractiseBegin() {
    SetBasketPosition(0);
    SetPractiseStep(1);
}

// The lane count is set before SetLevel(0), so that SetLevel finds it unchanged and does not open
// the exam with a level-up banner.
void Game_4::OnExamBegin() {
    customQuestion = 0;
    currentBasketIndex = 0;
    SetBasketCount(LaneCount(0));
    SetLevel(0);
}

void Game_4::CreateFirstQuestion() {
    // A practice step that opens with the banner creates its batch when the banner ends.
    if (!leveUpShow) CreateBatch();
}

// The objects are created in one go, before the panel moves again. With startPos 2500 and a
// spacing of 960 they hang 2500, 3460 and 4420 layout units above the basket.
void Game_4::CreateBatch() {
    for (int i = 0; i < firstCount; ++i) CreateQuestion();
}

void Game_4::Update() {
    if (engine::Node* panel = bgs[std::size_t(currentBgIndex)].Get()) {
        engine::Vec3 p = panel->WorldPosition();
        p.y -= speed * VerticalScale() * engine::Time::deltaTime();
        panel->SetWorldPosition(p);
    }
    // Stops at the first object still above the line, since those behind it were created later and
    // hang higher. References whose node is gone are dropped on the way.
    while (!activeObjQ.empty()) {
        engine::Node* oldest = activeObjQ.front().Get();
        if (oldest && oldest->WorldPosition().y > recycleY) break;
        activeObjQ.pop_front();
        if (!oldest) continue;
        // An object that slipped past both catchers (a very long frame) still answers, so the
        // board never runs dry.
        const bool unanswered = armedObjects.erase(oldest->Id()) > 0;
        // Must come after the armed check above, because RecycleObject erases the id as well and
        // the object would then look answered.
        RecycleObject(oldest);
        if (unanswered && IsRunActive()) Answer(currentBasketIndex);
    }
}

void Game_4::OnContact(engine::Collider2D* other) {
    if (!other || !IsRunActive() || !GetNode()->ActiveInHierarchy()) return;
    engine::Node* object = other->GetNode();
    // The erase is both test and disarming: it returns 1 on the first contact and 0 afterwards, so
    // an object that touches both catchers is judged once.
    if (!object || armedObjects.erase(object->Id()) == 0) return;
    Answer(currentBasketIndex);
}

void Game_4::CreateQuestion() {
    GameBase::CreateQuestion();
    if (leveUpShow) return;
    reaction.clear();
    // The smaller count keeps objects out of a lane whose button is hidden: three configured lanes
    // with two shown still give lane 0 or 1.
    const int lane = rand.Range(0, std::min(LaneCount(level), ShownLaneCount()));
    const int kind = customQuestion > 0 ? customQuestion - 1 : rand.Range(0, 2);

    engine::Node* panel = bgs[std::size_t(currentBgIndex)].Get();
    engine::Node* laneNode = basketObjs[std::size_t(lane)].Get();
    engine::Node* basketNode = basket.Get();
    if (!panel || !laneNode || !basketNode) return;
    const float scale = VerticalScale();
    const engine::Vec3 lanePos = laneNode->WorldPosition();
    engine::Node* last = lastQuestionObj.Get();
    // Measures from the previous object while it hangs on this panel, which keeps the spacing
    // exact however far the panel has scrolled. With no such object, as after ClearObject, the
    // height starts from the basket again.
    const float y = last && last->Parent() == panel ? last->WorldPosition().y + offset * scale
                                                    : basketNode->WorldPosition().y + startPos * scale;

    engine::Node* object = GenerateObject(kind);
    if (!object) return;
    if (object->Parent() != panel) object->SetParent(panel);
    object->Rect().localScale = {1, 1, 1};
    object->SetWorldPosition({lanePos.x, y, lanePos.z});
    lastQuestionObj = object;
    // Queued last, once the object exists, so a failed creation leaves no entry that a later
    // contact would be judged against.
    questionQ.push_back({kind == Egg ? "E" : "S", lane, object});
}

// Arms the object for one contact and appends it to activeObjQ, whose order Update relies on.
engine::Node* Game_4::GenerateObject(int kind) {
    engine::Node* panel = bgs[std::size_t(currentBgIndex)].Get();
    engine::Node* object = EggStonePools::Take(objectQ, kind, panel ? panel : GetNode());
    if (!object) return nullptr;
    armedObjects.insert(object->Id());
    activeObjQ.push_back(object);
    return object;
}

void Game_4::RecycleObject(engine::Node* object) {
    if (!object) return;
    // A pooled object must not stay armed, or a late contact would answer for another one.
    armedObjects.erase(object->Id());
    // The game's own node holds the pool: off the moving panel, out of sight.
    EggStonePools::Return(objectQ, object, GetNode());
}

// Forgets the previous object, so the next batch starts at startPos, and puts the moving panel
// exactly one panel height above the resting one.
void Game_4::ClearObject() {
    lastQuestionObj = {};
    questionQ.clear();
    while (!activeObjQ.empty()) {
        engine::Node* object = activeObjQ.front().Get();
        activeObjQ.pop_front();
        RecycleObject(object);
    }
    armedObjects.clear();
    engine::Node* rest = bgs[0].Get();
    engine::Node* moving = bgs[1].Get();
    if (rest) rest->SetWorldPosition(endBgPos);
    if (moving) {
        engine::Vec3 above = endBgPos;
        above.y += moving->RectSize().y * VerticalScale();
        moving->SetWorldPosition(above);
    }
    currentBgIndex = 1;
}

// Changes the basket's horizontal position alone. An unknown lane is ignored, and
// currentBasketIndex then keeps matching where the basket stands.
void Game_4::SetBasketPosition(int lane) {
    engine::Node* basketNode = basket.Get();
    if (lane < 0 || lane >= int(basketObjs.size()) || !basketNode) return;
    engine::Node* laneNode = basketObjs[std::size_t(lane)].Get();
    if (!laneNode) return;
    currentBasketIndex = lane;
    engine::Vec3 p = basketNode->WorldPosition();
    p.x = laneNode->WorldPosition().x;
    basketNode->SetWorldPosition(p);
}

void Game_4::SetBasketCount(int count) {
    shownLanes = count == 3 ? 3 : 2;
    if (engine::Node* third = basketObjs[2].Get()) {
        third->SetActive(shownLanes == 3);
        if (engine::Node* row = third->Parent()) engine::LayoutRebuilder::ForceRebuild(row);
    }
    // The basket stays in the first lane or moves to the second, and its lane follows it.
    SetBasketPosition(currentBasketIndex == 0 ? 0 : 1);
    ClearObject();
}

// A level without a usable speed or spacing keeps the current value. Objects already in flight
// keep their gaps; a new spacing applies from the next one created.
void Game_4::SetLevel(int l) {
    if (l >= 0 && l < int(speedList.size()) && speedList[std::size_t(l)] > 0)
        speed = SCREEN_HEIGHT / speedList[std::size_t(l)];
    if (l >= 0 && l < int(offsetList.size()) && offsetList[std::size_t(l)] > 0)
        offset = std::max(MIN_SPACING, SCREEN_HEIGHT / offsetList[std::size_t(l)]);
    const int lanes = LaneCount(l);
    if (lanes != ShownLaneCount()) {
        SetBasketCount(lanes);
        PlayLevelUp(levelUpSeconds);
    }
    level = l;
    levelValue = l + 1;
}

// leveUpShow blocks CreateQuestion until the banner ends. The finishing step must clear it before
// CreateBatch, or the batch would stay empty; without a banner that step runs at once.
void Game_4::PlayLevelUp(float seconds) {
    leveUpShow = true;
    auto finish = [this] {
        leveUpShow = false;
        if (IsRunActive()) CreateBatch();
    };
    LevelUpBanner* banner = Banner();
    if (!banner) {
        finish();
        return;
    }
    banner->levelUpSeconds = seconds;
    banner->Show("", finish);
}

int Game_4::MaxLevel() const { return int(speedList.size()) - 1; }

// Two right answers lead to the next step, and SetPractiseStep resets the controller so that
// counting starts afresh. A step that raised the banner gets its batch from PlayLevelUp instead of
// here.
bool Game_4::CheckPractise() {
    if (InExam() || !controller || controller->rightCount < PRACTISE_RIGHTS) return false;
    if (!SetPractiseStep(level + 1)) return true;
    if (!leveUpShow) CreateBatch();
    return false;
}

// Steps 1 to 3 bring eggs, then stones, then both; steps 4 to 6 repeat this with three lane
// buttons. Step 7 restores the spacing and returns false, which ends the practice.
bool Game_4::SetPractiseStep(int step) {
    level = step;
    controller->Reset();
    ClearObject();
    switch (level) {
        case 1:
            // Widens the gaps for the whole practice, for example from 960 to 2880. It multiplies
            // the current value, so step 1 has to start from defaultOffset.
            offset *= 3;
            speed = SCREEN_HEIGHT / DEFAULT_SCREEN_SECONDS;
            customQuestion = 1;
            break;
        case 2: customQuestion = 2; break;
        case 3: customQuestion = 0; break;
        case 4:
            speed = SCREEN_HEIGHT / DEFAULT_SCREEN_SECONDS;
            customQuestion = 1;
            SetBasketCount(3);
            PlayLevelUp(levelUpSeconds);
            break;
        case 5: customQuestion = 2; break;
        case 6: customQuestion = 0; break;
        default: offset = defaultOffset; return false;
    }
    return true;
}

std::string Game_4::GetCode(int lane) const {
    if (lane == 0) return "L";
    if (level == 0) return "R";
    return lane == 1 ? "M" : "R";
}

void Game_4::PlayFeedback(int index) {
    engine::Node* feedback = basketAnims[std::size_t(index)].Get();
    if (!feedback) return;
    feedback->SetActive(true);
    // The callback holds a reference instead of the pointer, as the node may be gone when the clip
    // ends.
    engine::NodeRef ref = feedback;
    auto hide = [ref] {
        if (engine::Node* n = ref.Get()) n->SetActive(false);
    };
    auto* clip = feedback->GetComponent<engine::Animation>();
    auto* actions = Actions();
    if (clip && actions) actions->PlayAnimation(this, clip, "", hide);
    else hide();
}

void Game_4::Answer(int lane) {
    if (!IsRunActive() || questionQ.empty()) return;
    reaction += GetCode(lane);
    // A copy, because the entry is popped on the next line and still read below.
    const Question q = questionQ.front();
    questionQ.pop_front();
    type = q.code;
    question = GetCode(q.answerIndex);
    const bool egg = q.code == "E";
    const bool inBasket = q.answerIndex == lane;

    // Right means egg and caught, or stone and not caught. An egg in lane 1 with the basket in
    // lane 1 compares true with true; a stone in lane 1 with the basket in lane 0 compares false
    // with false.
    if (egg == inBasket) {
        if (egg) {
            // Only hidden here: the egg stays in activeObjQ until Update recycles it below the
            // line.
            if (engine::Node* object = q.obj.Get()) object->SetActive(false);
            PlayFeedback(0);
        }
        // The catch of an egg sounds; a stone let pass is silent.
        Judge(true, egg);
        return;
    }
    PlayFeedback(1);
    Judge(false, false);
}

void Game_4::OnPractiseWrong() {
    // A wrong practice answer is not saved; the next object comes as usual.
    controller->ResetReactionCount();
    CreateQuestion();
}

// Reports the oldest unjudged object with "*" in place of lane letters; with an empty queue
// nothing is reported.
void Game_4::GameOver() {
    Game* game = controller;
    if (!game || questionQ.empty()) return;
    reaction = "*";
    const Question& q = questionQ.front();
    type = q.code;
    question = GetCode(q.answerIndex);
    game->Next(true, false);
}

ENGINE_REGISTER_COMPONENT(Game_4)
