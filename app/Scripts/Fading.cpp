#include "Scripts/Fading.h"

#include "core/Clock.h"
#include "core/JsonColor.h"
#include "gfx/Texture.h"

ENGINE_REGISTER_COMPONENT(Fading)

namespace {
float SpeedFor(float seconds) { return seconds > 0 ? 1.f / seconds : 1e9f; }
} // namespace

void Fading::Configure(const engine::JsonValue& props) {
    fadeTime = engine::JsonFloat(props, "fadeTime", fadeTime);
    drawDepth = engine::JsonInt(props, "drawDepth", drawDepth);
    color = engine::JsonColor(props, "color", color);
}

void Fading::OnCreate() {
    fadeOutTexture = engine::Texture::Solid(1, 1, engine::Color::Black());
    engine::Overlay none;
    screenRect = none.FullScreen();
    alpha = 1;
    fadeDir = -1;
    fadeSpeed = SpeedFor(fadeTime);
    isBeginFade = true;
}

float Fading::BeginFade(int direction) {
    fadeDir = direction > 0 ? 1 : -1;
    alpha = fadeDir > 0 ? 0.f : 1.f;
    fadeSpeed = SpeedFor(fadeTime);
    isBeginFade = true;
    return fadeTime;
}

void Fading::OnOverlay(engine::Overlay& overlay) {
    if (!isBeginFade) return;
    alpha = engine::Clamp01(alpha + fadeSpeed * float(fadeDir) * engine::Time::deltaTime());
    screenRect = overlay.FullScreen();
    overlay.depth = drawDepth;
    overlay.DrawTexture(screenRect, fadeOutTexture, {color.r, color.g, color.b, alpha});
}
