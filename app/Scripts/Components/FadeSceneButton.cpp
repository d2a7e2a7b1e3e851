#include "Scripts/Components/FadeSceneButton.h"

#include "Scripts/Define.h"
#include "Scripts/Utils/AudioManager.h"
#include "Scripts/Utils/Utils.h"
#include "core/Log.h"
#include "ui/Button.h"

ENGINE_REGISTER_COMPONENT(FadeSceneButton)

void FadeSceneButton::Configure(const engine::JsonValue& props) {
    scene = engine::JsonString(props, "scene", scene);
    fading = engine::JsonBool(props, "fading", fading);
}

void FadeSceneButton::OnCreate() {
    auto* button = GetNode()->GetComponent<engine::Button>();
    if (!button) {
        engine::Log::Error("[FadeSceneButton] " + GetNode()->Path() + " has no Button");
        return;
    }
    clickToken_ = button->onClick.AddListener([this] { OnClick(); });
}

void FadeSceneButton::OnDestroy() {
    if (auto* button = GetNode()->GetComponent<engine::Button>()) button->onClick.RemoveListener(clickToken_);
}

void FadeSceneButton::OnClick() {
    AudioManager::PlayClick();
    if (Utils* utils = Utils::Instance()) utils->FadeScene(scene, fading);
}
