#include "Scripts/ScreenCloser.h"

#include "Scripts/Utils/ActionManager.h"
#include "Scripts/Utils/AudioManager.h"
#include "core/Engine.h"
#include "scene/SceneManager.h"
#include "ui/Button.h"

void ScreenCloser::Bind(std::string sceneName, engine::Node* backButton) {
    ActionManager* actions = ActionManager::Instance();
    if (!actions) return;
    closeAction = actions->Create([this, sceneName = std::move(sceneName)] {
        pushed_ = false; // Create's wrapper pops it right after
        AudioManager::PlayClick();
        if (engine::Engine* engine = engine::Engine::CurrentOrNull()) engine->Scenes().Unload(sceneName);
    });
    if (auto* button = backButton ? backButton->GetComponent<engine::Button>() : nullptr)
        button->onClick.AddListener([this] { Close(); });
    actions->Push(closeAction);
    pushed_ = true;
}

void ScreenCloser::Close() {
    // Only while pushed: the action then is the top of the back stack, which its wrapper pops.
    if (pushed_ && closeAction) closeAction();
}

void ScreenCloser::Release() {
    if (!pushed_) return;
    pushed_ = false;
    if (ActionManager* actions = ActionManager::Available(); actions && actions->BackHandlerCount() > 0) actions->Pop();
}
