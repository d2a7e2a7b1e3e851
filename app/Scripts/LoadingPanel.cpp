/*
 * Keeps one overlay state per running engine and moves it between the static calls and the overlay
 * component. Show and Close do their work on the main thread: they switch the input dispatchers
 * and load or unload the overlay scene. The component registers itself in OnCreate, which is what
 * turns Opening into Open, and its Update carries out a Close that came too early. Both sides take
 * the same recursive lock before touching the shared state.
 */
#include "Scripts/LoadingPanel.h"

#include "Scripts/Define.h"
#include "Scripts/Loading/SceneLoader.h"
#include "core/Dispatcher.h"
#include "core/Engine.h"
#include "core/Log.h"
#include "scene/SceneManager.h"
#include "ui/InputDispatcher.h"
#include "ui/OpacityGroup.h"
#include "ui/Text.h"

#include <algorithm>
#include <cmath>

ENGINE_REGISTER_COMPONENT(LoadingPanel)

namespace {

// Card sizes with and without a detail line (canvas units).
constexpr engine::Vec2 CARD_PLAIN{280, 280};
constexpr engine::Vec2 CARD_WITH_DETAIL{420, 340};
constexpr float SPINNER_LIFT_WITH_DETAIL = 40;

engine::SceneManager* Scenes() {
    engine::Engine* running = engine::Engine::CurrentOrNull();
    return running ? &running->Scenes() : nullptr;
}

} // namespace

// [SECTION] static operations

std::shared_ptr<LoadingPanel::Shared> LoadingPanel::Hand() { return engine::CurrentServiceShared<Shared>(); }

void LoadingPanel::Show(const std::string& text) {
    if (!engine::Log::IsMainThread()) {
        // The text is captured by value, since the caller's string may be gone when the task runs.
        engine::Dispatcher::Main().Post([text] { ShowOnMainThread(text); });
        return;
    }
    ShowOnMainThread(text);
}

void LoadingPanel::ShowOnMainThread(const std::string& text) {
    std::lock_guard lock(lock_);
    const auto hand = Hand();
    if (!hand) return;
    // Runs on every Show, even with the overlay up, so dispatchers enabled since the last one are
    // switched off too.
    DisableInput(*hand);
    if (!hand->loadingPanel && hand->state == State::Close) {
        hand->detailString = text;
        // Set before the load starts, so that OnCreate finds Opening whenever it runs and its
        // change to Open is not overwritten here.
        hand->state = State::Opening;
        if (engine::SceneManager* scenes = Scenes()) scenes->LoadAdditive(Define::SCENE_LOADING);
    } else if (!hand->loadingPanel && hand->state == State::Closing) {
        hand->state = State::Opening; // the overlay that is loading stays
    } else if (!text.empty()) {
        PostDetail(text);
    }
}

void LoadingPanel::Close() {
    if (!engine::Log::IsMainThread()) {
        engine::Dispatcher::Main().Post([] { CloseOnMainThread(); });
        return;
    }
    CloseOnMainThread();
}

// Shows are not counted: after two Shows a single Close gives input back and lowers the overlay.
// An early Close passes through here twice. The first call turns Opening into Closing and returns;
// the overlay's first Update calls again, and since the state is now Closing, that call goes on to
// unload.
void LoadingPanel::CloseOnMainThread() {
    std::lock_guard lock(lock_);
    const auto hand = Hand();
    if (!hand) return;
    EnableInput(*hand);
    if (hand->state == State::Opening) {
        hand->state = State::Closing; // the overlay removes itself on its first frame
        return;
    }
    hand->detailString.clear();
    if (hand->loadingPanel) {
        hand->state = State::Close;
        // Cleared before the unload so that OnDestroy no longer recognises this overlay as the
        // current one and leaves the state alone, even if a new Show has set it to Opening by
        // then.
        hand->loadingPanel = nullptr;
        if (engine::SceneManager* scenes = Scenes()) scenes->Unload(Define::SCENE_LOADING);
    }
}

void LoadingPanel::SetDetail(const std::string& text) {
    std::lock_guard lock(lock_);
    const auto hand = Hand();
    if (!hand) return;
    if (!hand->loadingPanel) hand->detailString = text;
    else PostDetail(text);
}

bool LoadingPanel::IsShow() {
    std::lock_guard lock(lock_);
    const auto hand = Hand();
    return hand && (hand->state == State::Opening || hand->state == State::Open);
}

LoadingPanel::State LoadingPanel::CurrentState() {
    std::lock_guard lock(lock_);
    const auto hand = Hand();
    return hand ? hand->state : State::Close;
}

// Remembers only dispatchers that were enabled. Of three with one already off, two are listed and
// the third stays off after Close; a second Show finds those two disabled and adds no duplicates.
void LoadingPanel::DisableInput(Shared& hand) {
    engine::SceneManager* scenes = Scenes();
    if (!scenes) return;
    for (engine::InputDispatcher* dispatcher : scenes->FindAll<engine::InputDispatcher>(true)) {
        if (!dispatcher->Enabled()) continue;
        hand.eventSystemList.push_back({dispatcher->GetNode(), dispatcher});
        dispatcher->SetEnabled(false);
    }
}

void LoadingPanel::EnableInput(Shared& hand) {
    for (const Remembered& remembered : hand.eventSystemList) {
        engine::Node* node = remembered.node.Get();
        // Nodes that went away while the overlay was up are skipped.
        if (!node || node->IsDestroying()) continue;
        // The node may have lost the component meanwhile; only a dispatcher still on it is touched.
        for (engine::InputDispatcher* dispatcher : node->GetComponents<engine::InputDispatcher>())
            if (dispatcher == remembered.dispatcher) dispatcher->SetEnabled(true);
    }
    // Emptied so that a further Close does not switch on dispatchers that something else has
    // disabled since.
    hand.eventSystemList.clear();
}

void LoadingPanel::PostDetail(const std::string& text) {
    engine::Dispatcher::Main().Post([text] {
        // The state is looked up again under the lock when the task runs, because the overlay may
        // have closed after the post.
        std::lock_guard lock(lock_);
        const auto hand = Hand();
        if (hand && hand->loadingPanel) hand->loadingPanel->SetDetailText(text);
    });
}

// [SECTION] the overlay object

void LoadingPanel::OnCreate() {
    std::lock_guard lock(lock_);
    const auto hand = Hand();
    if (!hand) return;
    hand->loadingPanel = this;
    SetDetailText(hand->detailString);
    // Closing must survive this point: Update looks for it to remove an overlay that was closed
    // before it existed.
    if (hand->state != State::Closing) hand->state = State::Open;
    // Starts invisible; Update raises the alpha from here.
    if (engine::OpacityGroup* group = Group()) group->alpha = 0;
}

void LoadingPanel::Update() {
    {
        // CloseOnMainThread takes this lock again on the same thread, which works only because the
        // mutex is recursive. The block releases it before the animation below, which uses no
        // shared state.
        std::lock_guard lock(lock_);
        const auto hand = Hand();
        if (hand && hand->state == State::Closing && hand->loadingPanel == this) {
            CloseOnMainThread();
            return;
        }
    }
    // Unscaled time keeps the fade and the spinner independent of the game's time scale.
    const float dt = engine::Engine::Current().GetClock().UnscaledDeltaTime();
    // The spinner waits while a screen transition covers the screen: the two never overlap.
    shownSeconds_ = SceneLoader::AnyCovering() ? 0.f : shownSeconds_ + dt;
    // With a 0.2 s fade, 0.05 s shown gives alpha 0.25, and anything from 0.2 s on is held at 1.
    if (engine::OpacityGroup* group = Group()) group->alpha = std::min(1.f, shownSeconds_ / FADE_SECONDS);
    if (engine::Node* spinner = RefOrNull("spinner")) {
        float& angle = spinner->Rect().rotationZ;
        // The angle runs downwards and fmod keeps it within one turn: at -350 a step of 0.1 s
        // gives -380, stored as -20.
        angle = std::fmod(angle - SPINNER_DEGREES_PER_SECOND * dt, 360.f);
    }
}

void LoadingPanel::OnDestroy() {
    std::lock_guard lock(lock_);
    const auto hand = Hand();
    if (!hand) return;
    // After a regular Close the pointer is already null, so only an overlay that is still
    // registered resets the state.
    if (hand->loadingPanel != this) return;
    hand->loadingPanel = nullptr;
    // Gone without Close() (a screen change replaced every scene): nothing is shown any more,
    // so the next Show() must bring the overlay up again.
    if (hand->state == State::Open) hand->state = State::Close;
}

engine::OpacityGroup* LoadingPanel::Group() const { return GetNode()->GetComponent<engine::OpacityGroup>(); }

// Adapts the layout to the text: an empty one hides the label, uses the 280 by 280 card and
// centres the spinner, while any other uses 420 by 340 and lifts the spinner by 40. Each part is
// skipped separately if its ref is missing.
void LoadingPanel::SetDetailText(const std::string& text) {
    if (engine::Node* node = RefOrNull("detailText"))
        if (auto* detail = node->GetComponent<engine::Text>()) {
            detail->text = text;
            node->SetActive(!text.empty());
        }
    if (engine::Node* panel = RefOrNull("panel"))
        panel->Rect().sizeDelta = text.empty() ? CARD_PLAIN : CARD_WITH_DETAIL;
    if (engine::Node* spinner = RefOrNull("spinner"))
        spinner->Rect().anchoredPosition = {0, text.empty() ? 0.f : SPINNER_LIFT_WITH_DETAIL};
}
