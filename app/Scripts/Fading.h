#pragma once
// A full-screen fade drawn by the overlay pass: a black picture over everything whose alpha runs
// from 1 to 0 (fade in) or from 0 to 1 (fade out) in `fadeTime` seconds of game time. A screen
// with this component starts black and clears.
//
// Props: "fadeTime" (seconds, default 1), "drawDepth" (overlay depth, default -1000: on top),
// "color" (tint of the picture; its alpha is replaced by the fade's). Main thread only.
#include "core/Component.h"
#include "core/Math.h"
#include "ui/Overlay.h"

#include <memory>

namespace engine {
class Texture;
}

class Fading : public engine::Component, public engine::OverlayClient {
    ENGINE_COMPONENT(Fading)
public:
    /// Seconds of one fade.
    float fadeTime = 1;
    /// Alpha per second (1 / fadeTime).
    float fadeSpeed = 1;
    int drawDepth = -1000;
    float alpha = 1;
    /// -1: fading in (to clear); +1: fading out (to black).
    int fadeDir = -1;
    std::shared_ptr<engine::Texture> fadeOutTexture;
    engine::Color color = engine::Color::White();
    /// The area covered, in screen pixels (the whole screen, refreshed every pass).
    engine::Rect screenRect;
    bool isBeginFade = false;

    /// Starts a fade: `direction` <= 0 from black to clear, > 0 from clear to black. Returns
    /// fadeTime.
    float BeginFade(int direction);

    void Configure(const engine::JsonValue& props) override;
    void OnCreate() override;
    void OnOverlay(engine::Overlay& overlay) override;
};
