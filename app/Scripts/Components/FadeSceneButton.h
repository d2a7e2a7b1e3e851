#pragma once
// Binds the Button on its node to a change of screen: a click plays the click sound and changes
// to `scene` (with the transition unless "fading" is false). For screens that need no code of
// their own. Props: "scene", "fading" (default true).
#include "core/Component.h"

#include <string>

class FadeSceneButton : public engine::Component {
    ENGINE_COMPONENT(FadeSceneButton)
public:
    std::string scene;
    bool fading = true;

    void Configure(const engine::JsonValue& props) override;
    void OnCreate() override;
    void OnDestroy() override;

private:
    void OnClick();
    int clickToken_ = 0;
};
