#include "Scripts/Game/LevelUpBanner.h"

#include "Scripts/Utils/Lang.h"
#include "Scripts/Utils/NodeRefs.h"
#include "Scripts/Utils/SystemManager.h"
#include "anim/Animation.h"
#include "ui/Text.h"

#include <cmath>

ENGINE_REGISTER_COMPONENT(LevelUpBanner)

namespace {

engine::Text* TextOf(engine::NodeRef ref) {
    engine::Node* n = ref.Get();
    return n ? n->GetComponentInChildren<engine::Text>(true) : nullptr;
}

void Play(engine::NodeRef ref, const char* clip) {
    if (auto* anim = ComponentOf<engine::Animation>(ref)) anim->Play(clip);
}

/// The clip on `ref` is over, or cannot advance because its node is hidden.
bool ClipOver(engine::NodeRef ref) {
    engine::Node* n = ref.Get();
    auto* anim = ComponentOf<engine::Animation>(ref);
    return !anim || !n->ActiveInHierarchy() || !anim->IsPlaying();
}

} // namespace

float LevelUpBanner::UsableSeconds(float value) {
    if (!std::isfinite(value)) return DEFAULT_SECONDS;
    return value < 0 ? 0.f : value;
}

void LevelUpBanner::OnCreate() {
    centerText = RefOrNull("centerText");
    levelText = RefOrNull("levelText");
    if (auto* system = SystemManager::Instance())
        levelUpSeconds = UsableSeconds(system->GetFloat("level_up_seconds", DEFAULT_SECONDS));
}

void LevelUpBanner::OnDestroy() { routine_ = {}; }

void LevelUpBanner::Show(const std::string& level, std::function<void()> done) {
    StopRoutine(routine_);
    routine_ = {};
    // Without a loaded string table the template's own text stays.
    if (auto* lang = Lang::Instance(); lang && lang->isLoad())
        if (auto* text = TextOf(centerText)) text->text = Lang::getString(CENTER_KEY);
    if (auto* text = TextOf(levelText)) text->text = level;
    SetTextsActive(true);
    Play(centerText, CENTER_IN);
    Play(levelText, LEVEL_IN);
    routine_ = StartRoutine(Run(std::move(done)));
}

bool LevelUpBanner::IsShowing() const { return static_cast<bool>(routine_); }

void LevelUpBanner::Hide() {
    StopRoutine(routine_);
    routine_ = {};
    SetTextsActive(false);
}

engine::Routine LevelUpBanner::Run(std::function<void()> done) {
    co_await engine::WaitSeconds{levelUpSeconds};
    Play(centerText, CENTER_OUT);
    Play(levelText, LEVEL_OUT);
    // `done` may show the banner again, which stops this routine once this step returns.
    const engine::RoutineHandle self = routine_;
    if (done) done();
    if (routine_ != self) co_return;
    co_await engine::WaitUntil([this] { return ClipOver(centerText) && ClipOver(levelText); });
    SetTextsActive(false);
    routine_ = {};
}

void LevelUpBanner::SetTextsActive(bool active) {
    for (engine::NodeRef ref : {centerText, levelText})
        if (engine::Node* n = ref.Get()) n->SetActive(active);
}
