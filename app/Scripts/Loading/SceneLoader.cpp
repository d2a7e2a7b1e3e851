/*
 * Runs a screen change as one coroutine: it starts the background load, triggers the cover
 * animation, waits, then allows activation and waits for the operation to finish. LoadScene
 * refuses a request while IsLoading holds, which it judges from the shared operation and the
 * routine handle. IsCovering is independent of both and reads the transition node as it is right
 * now.
 */
#include "Scripts/Loading/SceneLoader.h"

#include "anim/Animator.h"
#include "core/Engine.h"
#include "core/Log.h"
#include "scene/SceneManager.h"
#include "ui/OpacityGroup.h"

ENGINE_REGISTER_COMPONENT(SceneLoader)

namespace {
constexpr const char* TRIGGER_COVER = "Start";
constexpr const char* TRIGGER_UNCOVER = "End";
constexpr const char* PATH_COVER = "Transition";
} // namespace

void SceneLoader::Configure(const engine::JsonValue& props) {
    transitionTime = engine::JsonFloat(props, "transitionTime", transitionTime);
}

void SceneLoader::OnCreate() {
    if (engine::Node* ref = RefOrNull("trainsition")) {
        trainsition_ = engine::NodeRef(ref);
    } else if (auto* animator = GetNode()->GetComponentInChildren<engine::Animator>(true)) {
        trainsition_ = engine::NodeRef(animator->GetNode());
    }
}

// Looked up on each call through the node reference, so a missing node or animator gives nullptr
// and callers must check.
engine::Animator* SceneLoader::Trainsition() const {
    engine::Node* node = trainsition_.Get();
    return node ? node->GetComponent<engine::Animator>() : nullptr;
}

// The unfinished operation counts on its own, even if the routine is no longer running; the handle
// covers the routine's remaining steps.
bool SceneLoader::IsLoading() const {
    if (operation_ && !operation_->IsDone()) return true;
    engine::Engine* engine = engine::Engine::CurrentOrNull();
    return engine && loading_ && engine->Routines().IsRunning(loading_);
}

bool SceneLoader::IsCovering() const {
    engine::Node* cover = GetNode()->FindOrNull(PATH_COVER);
    if (!cover || !cover->ActiveInHierarchy()) return false;
    const auto* group = cover->GetComponent<engine::OpacityGroup>();
    // An active cover without an opacity group counts as covering; with one, an alpha of 0.01
    // still covers and only 0 does not.
    return !group || group->alpha > 0.f;
}

bool SceneLoader::AnyCovering() {
    engine::Engine* engine = engine::Engine::CurrentOrNull();
    if (!engine) return false;
    for (const SceneLoader* loader : engine->Scenes().FindAll<SceneLoader>(false))
        if (loader->IsCovering()) return true;
    return false;
}

void SceneLoader::LoadScene(const std::string& sceneName) {
    if (IsLoading()) {
        engine::Log::Warning("[SceneLoader] '" + sceneName + "' asked for while another screen is loading; ignored");
        return;
    }
    loading_ = StartRoutine(LoadRoutine(sceneName));
}

// The name is taken by value because the coroutine outlives LoadScene's call and still needs it
// for the error message after its waits.
engine::Routine SceneLoader::LoadRoutine(std::string sceneName) {
    engine::Engine* engine = engine::Engine::CurrentOrNull();
    if (!engine) co_return;
    auto operation = engine->Scenes().LoadSingleAsync(sceneName, true);
    if (operation->Failed()) co_return; // logged by the scene manager; this screen stays usable
    // Stored only once the load was accepted, so a refused one leaves no operation behind to block
    // later requests.
    operation_ = operation;
    if (engine::Animator* animator = Trainsition()) animator->SetTrigger(TRIGGER_COVER);
    // The load proceeds during this wait, so the next screen takes over no earlier than 0.4 s
    // after the trigger by default.
    co_await engine::WaitSeconds{transitionTime};
    operation->AllowActivation();
    SetEnabled(false);
    // On success the next screen replaces this one, and this routine ends with it.
    // Capture a plain pointer: `operation` lives in this frame, and g++ 12 destroys owning
    // temporaries of a co_await operand twice.
    engine::SceneOperation* pendingLoad = operation.get();
    co_await engine::WaitUntil([pendingLoad] { return pendingLoad->IsDone(); });
    // Drops only the member's share; the local `operation` keeps the object alive for the Failed()
    // check below.
    operation_.reset();
    if (!operation->Failed()) co_return;
    engine::Log::Error("[SceneLoader] '" + sceneName + "' could not be built; staying on this screen");
    SetEnabled(true);
    if (engine::Animator* animator = Trainsition()) animator->SetTrigger(TRIGGER_UNCOVER);
}
