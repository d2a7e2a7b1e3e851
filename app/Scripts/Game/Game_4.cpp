#include "Scripts/Game/Game_4.h"

#include "Scripts/Components/UICollisionHandler.h"
#include "Scripts/Define.h"
#include "Scripts/Game/Game.h"
#include "Scripts/Utils/ActionManager.h"
#include "Scripts/Utils/AudioManager.h"
#include "Scripts/Utils/SystemManager.h"
#include "engine/anim/Animation.h"
#include "engine/core/Clock.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/physics/Collider2D.h"
#include "engine/scene/Assets.h"
#include "engine/scene/SceneManager.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/LayoutRebuilder.h"

#include <algorithm>
#include <cmath>

namespace {

/// Seconds per screen height of the set-up and practice speed.
constexpr float DEFAULT_SCREEN_SECONDS = 1.5f;

/// A positive finite number, or nullopt.
std::optional<float> PositiveNumber(const engine::JsonValue& value) {
    if (!value.is_number()) return std::nullopt;
    const double v = value.get<double>();
    if (!std::isfinite(v) || v <= 0) return std::nullopt;
    return float(v);
}

/// Each entry as a number; entries that are not numbers become 0 (unusable, so skipped later).
std::vector<float> Numbers(const engine::JsonValue& list) {
    std::vector<float> out;
    for (const auto& item : list) {
        const double v = item.is_number() ? item.get<double>() : 0.0;
        out.push_back(std::isfinite(v) ? float(v) : 0.f);
    }
    return out;
}

ActionManager* Actions() {
    return ActionManager::ApplicationIsQuitting() ? nullptr : ActionManager::Instance();
}

} // namespace

Game_4::Game_4() = default;

// [SECTION] set-up

void Game_4::ReadConfiguration(const engine::JsonValue& extra) {
    if (!extra.is_object()) return;
    if (auto it = extra.find("start_pos"); it != extra.end())
        if (auto v = PositiveNumber(*it)) startPos = *v;
    if (auto it = extra.find("offset"); it != extra.end())
        if (auto v = PositiveNumber(*it)) offset = *v;
    if (auto it = extra.find("offsets"); it != extra.end() && it->is_array()) offsetList = Numbers(*it);
    if (auto it = extra.find("basket"); it != extra.end() && it->is_array()) {
        basketList.clear();
        for (float v : Numbers(*it))
            basketList.push_back(int(v));
    }
    if (auto it = extra.find("speeds"); it != extra.end() && it->is_array()) {
        speedList.clear();
        for (float ms : Numbers(*it))
            speedList.push_back(ms / 1000.f);
    }
}

void Game_4::OnStart() {
    engine::Node* node = GetNode();
    const std::string id = std::to_string(node->Id());
    startProcessKey = "game4_start_" + id;
    levelUpProcessKey = "game4_level_up_" + id;

    centerText = RefOrNull("centerText");
    basket = node->Find("Image_Basket");
    if (engine::Node* b = basket.Get()) basketAnims = {b->Find("Image_Right"), b->Find("Image_Wrong")};
    bgs = {node->Find("Panel_Play/Panel_1"), node->Find("Panel_Play/Panel_2")};
    for (int i = 0; i < 3; ++i)
        basketObjs[i] = node->Find("Panel_Basket/Button_" + std::to_string(i + 1));
    if (auto* engine = engine::Engine::CurrentOrNull())
        for (const char* path : OBJECT_TEMPLATES)
            if (!engine->GetAssets().Exists(path))
                engine::Log::Error(std::string("[Game_4] Missing template ") + path);
    if (engine::Node* rest = bgs[0].Get()) endBgPos = rest->WorldPosition();

    if (Game::self) ReadConfiguration(Game::self->currentGameData.Extra());
    offset = std::max(MIN_SPACING, SCREEN_HEIGHT / offset);
    speed = SCREEN_HEIGHT / DEFAULT_SCREEN_SECONDS;
    if (engine::Node* recycle = node->Find("Panel_Recycle")) recycleY = recycle->WorldPosition().y;
    defaultOffset = offset;
    if (auto* system = SystemManager::Instance())
        levelUpSeconds = std::max(0.f, system->GetFloat("level_up_seconds", levelUpSeconds));

    for (int i = 0; i < 3; ++i)
        if (engine::Node* lane = basketObjs[i].Get())
            if (auto* button = lane->GetComponent<engine::Button>())
                button->onClick.AddListener([this, i] {
                    if (auto* audio = AudioManager::Instance()) audio->PlaySound(Define::Click, -1);
                    SetBasketPosition(i);
                });
    for (engine::Node* catcher : {basket.Get(), node->Find("Panel_Die")})
        if (catcher)
            if (auto* handler = catcher->GetComponent<UICollisionHandler>())
                handler->onCollisionEnter.AddListener(
                    [this](engine::Collider2D* other) { OnContact(other); });

    if (auto* actions = Actions())
        actions->StartDelayProcess(
            START_DELAY, [this] { StartGame(); }, startProcessKey);
}

void Game_4::OnDestroy() {
    if (auto* actions = Actions()) {
        actions->StopProcess(startProcessKey);
        actions->StopProcess(levelUpProcessKey);
    }
}

bool Game_4::InExam() const {
    return Game::mode != GameMode::Practise;
}

bool Game_4::RunActive() const {
    return Game::self && !Game::self->IsRunEnded() && Enabled();
}

float Game_4::VerticalScale() const {
    const float s = GetNode()->WorldScale().y;
    return s > 0 ? s : 1.f;
}

int Game_4::LaneCount(int l) const {
    if (l < 0 || l >= int(basketList.size())) return DEFAULT_LANES;
    const int lanes = basketList[std::size_t(l)];
    return lanes == 2 || lanes == 3 ? lanes : DEFAULT_LANES;
}

int Game_4::ShownLaneCount() const {
    return shownLanes;
}

// [SECTION] run

void Game_4::StartGame() {
    Game* game = Game::self;
    if (!game) return;
    if (!InExam()) {
        game->ShowPractiseTitle();
        game->ShowProcess(false, false);
        SetBasketPosition(0);
        CheckPractise();
        return;
    }
    game->Reset();
    game->ShowProcess(true, false);
    game->StartCountDown();
    GetNode()->SetActive(true);
    customQuestion = 0;
    currentBasketIndex = 0;
    SetBasketCount(LaneCount(0));
    SetLevel(0);
    CreateBatch();
}

void Game_4::CreateBatch() {
    for (int i = 0; i < firstCount; ++i)
        CreateQuestion();
}

void Game_4::Update() {
    if (engine::Node* panel = bgs[std::size_t(currentBgIndex)].Get()) {
        engine::Vec3 p = panel->WorldPosition();
        p.y -= speed * VerticalScale() * engine::Time::deltaTime();
        panel->SetWorldPosition(p);
    }
    while (!activeObjQ.empty()) {
        engine::Node* oldest = activeObjQ.front().Get();
        if (oldest && oldest->WorldPosition().y > recycleY) break;
        activeObjQ.pop_front();
        if (!oldest) continue;
        // An object that slipped past both catchers (a very long frame) still answers, so the
        // board never runs dry.
        const bool unanswered = armedObjects.erase(oldest->Id()) > 0;
        RecycleObject(oldest);
        if (unanswered && RunActive()) Answer(currentBasketIndex);
    }
}

void Game_4::OnContact(engine::Collider2D* other) {
    if (!other || !RunActive() || !GetNode()->ActiveInHierarchy()) return;
    engine::Node* object = other->GetNode();
    if (!object || armedObjects.erase(object->Id()) == 0) return;
    Answer(currentBasketIndex);
}

void Game_4::CreateQuestion() {
    GameBase::CreateQuestion();
    if (leveUpShow) return;
    reaction.clear();
    const int lane = rand.Range(0, std::min(LaneCount(level), ShownLaneCount()));
    const int kind = customQuestion > 0 ? customQuestion - 1 : rand.Range(0, 2);

    engine::Node* panel = bgs[std::size_t(currentBgIndex)].Get();
    engine::Node* laneNode = basketObjs[std::size_t(lane)].Get();
    engine::Node* basketNode = basket.Get();
    if (!panel || !laneNode || !basketNode) return;
    const float scale = VerticalScale();
    const engine::Vec3 lanePos = laneNode->WorldPosition();
    engine::Node* last = lastQuestionObj.Get();
    const float y = last && last->Parent() == panel ? last->WorldPosition().y + offset * scale
                                                    : basketNode->WorldPosition().y + startPos * scale;

    engine::Node* object = GenerateObject(kind);
    if (!object) return;
    if (object->Parent() != panel) object->SetParent(panel);
    object->Rect().localScale = {1, 1, 1};
    object->SetWorldPosition({lanePos.x, y, lanePos.z});
    lastQuestionObj = object;
    questionQ.push_back({kind == Egg ? "E" : "S", lane, object});
}

engine::Node* Game_4::GenerateObject(int kind) {
    kind = kind == Egg ? Egg : Stone;
    auto& pool = objectQ[std::size_t(kind)];
    engine::Node* object = nullptr;
    while (!object && pool.size() >= 2) {
        object = pool.front().Get();
        pool.pop_front();
    }
    if (!object) {
        auto* engine = engine::Engine::CurrentOrNull();
        engine::Node* panel = bgs[std::size_t(currentBgIndex)].Get();
        object = engine ? engine->Scenes().Instantiate(OBJECT_TEMPLATES[std::size_t(kind)],
                                                       panel ? panel : GetNode())
                        : nullptr;
        if (!object) return nullptr;
        object->SetName(std::to_string(kind));
        object->Rect().localScale = {1, 1, 1};
        object->SetLocalPosition({0, 0, 0});
    }
    if (auto* picture = object->GetComponent<engine::Graphic>()) picture->color = engine::Color::White();
    armedObjects.insert(object->Id());
    object->SetActive(true);
    activeObjQ.push_back(object);
    return object;
}

void Game_4::RecycleObject(engine::Node* object) {
    if (!object) return;
    armedObjects.erase(object->Id());
    // The game's own node holds the pool: off the moving panel, out of sight.
    object->SetActive(false);
    if (object->Parent() != GetNode()) object->SetParent(GetNode());
    objectQ[object->Name() == "0" ? Egg : Stone].push_back(object);
}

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

void Game_4::PlayLevelUp(float seconds) {
    leveUpShow = true;
    if (engine::Node* banner = centerText.Get()) banner->SetActive(true);
    auto finish = [this] {
        leveUpShow = false;
        if (engine::Node* banner = centerText.Get()) banner->SetActive(false);
        if (RunActive()) CreateBatch();
    };
    if (auto* actions = Actions())
        actions->StartDelayProcess(seconds, finish, levelUpProcessKey);
    else
        finish();
}

void Game_4::CheckLevel() {
    if (!InExam() || !Game::self) return;
    if (level + 1 >= int(speedList.size())) return;
    if (!Game::self->IsNextLevel()) return;
    Game::self->ResetAnswerList();
    SetLevel(level + 1);
}

bool Game_4::CheckPractise() {
    Game* game = Game::self;
    if (InExam() || !game) return false;
    int next = 1;
    if (level != 0) {
        if (game->rightCount < PRACTISE_RIGHTS) return false;
        next = level + 1;
    }
    level = next;
    game->Reset();
    ClearObject();
    switch (level) {
    case 1:
        offset *= 3;
        speed = SCREEN_HEIGHT / DEFAULT_SCREEN_SECONDS;
        customQuestion = 1;
        break;
    case 2:
        customQuestion = 2;
        break;
    case 3:
        customQuestion = 0;
        break;
    case 4:
        speed = SCREEN_HEIGHT / DEFAULT_SCREEN_SECONDS;
        customQuestion = 1;
        SetBasketCount(3);
        PlayLevelUp(levelUpSeconds);
        return false;
    case 5:
        customQuestion = 2;
        break;
    case 6:
        customQuestion = 0;
        break;
    default:
        offset = defaultOffset;
        GetNode()->SetActive(false);
        return true;
    }
    CreateBatch();
    return false;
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
    engine::NodeRef ref = feedback;
    auto hide = [ref] {
        if (engine::Node* n = ref.Get()) n->SetActive(false);
    };
    auto* clip = feedback->GetComponent<engine::Animation>();
    auto* actions = Actions();
    if (clip && actions)
        actions->PlayAnimation(clip, "", hide);
    else
        hide();
}

void Game_4::Answer(int lane) {
    Game* game = Game::self;
    if (!game || questionQ.empty()) return;
    reaction += GetCode(lane);
    const Question q = questionQ.front();
    questionQ.pop_front();
    type = q.code;
    question = GetCode(q.answerIndex);
    const bool egg = q.code == "E";
    const bool inBasket = q.answerIndex == lane;

    if (egg == inBasket) {
        bool first = false;
        if (egg) {
            if (engine::Node* object = q.obj.Get()) object->SetActive(false);
            PlayFeedback(0);
            first = game->Right(true);
        } else {
            first = game->Right(false);
        }
        SaveQuestion();
        if (first) CheckLevel();
        if (CheckPractise()) {
            game->StopPractise();
            return;
        }
        CreateQuestion();
        return;
    }

    PlayFeedback(1);
    game->Wrong(false);
    if (!InExam()) {
        game->ResetReactionCount();
    } else {
        SaveQuestion();
        if (game->IsThreshold(false)) {
            game->GameOver();
            return;
        }
    }
    CreateQuestion();
}

void Game_4::GameOver() {
    Game* game = Game::self;
    if (!game || questionQ.empty()) return;
    reaction = "*";
    const Question& q = questionQ.front();
    type = q.code;
    question = GetCode(q.answerIndex);
    game->Next(true, false);
}

ENGINE_REGISTER_COMPONENT(Game_4)
