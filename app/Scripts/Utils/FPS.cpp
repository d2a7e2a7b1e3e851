#include "Scripts/Utils/FPS.h"

#include "core/Clock.h"
#include "core/Engine.h"
#include "core/Log.h"

#include <cstdio>

ENGINE_REGISTER_COMPONENT(FPS)

namespace {
constexpr int LABEL_FONT_SIZE = 32;
constexpr float LABEL_MARGIN = 16;

/// The running engine's counter in use.
struct InUse {
    FPS* instance = nullptr;
};

FPS*& InUseSlot() { return engine::Engine::Current().Services().Get<InUse>().instance; }
} // namespace

FPS* FPS::Current() {
    InUse* inUse = engine::CurrentService<InUse>();
    return inUse ? inUse->instance : nullptr;
}

void FPS::Configure(const engine::JsonValue& props) {
    _UpdateInterval = engine::JsonFloat(props, "updateInterval", _UpdateInterval);
}

void FPS::OnCreate() {
    FPS*& inUse = InUseSlot();
    if (inUse && inUse != this) {
        engine::Log::Info("[FPS] " + GetNode()->Path() + ": a frame-rate counter runs already; this one is off");
        SetEnabled(false);
        return;
    }
    inUse = this;
    Init();
}

void FPS::OnDestroy() {
    if (FPS*& inUse = InUseSlot(); inUse == this) inUse = nullptr;
}

void FPS::Init() {
    _LastInterval = float(engine::Time::realtimeSinceStartup());
    _Frames = 0;
}

void FPS::Update() {
    ++_Frames;
    const float now = float(engine::Time::realtimeSinceStartup());
    if (now > _LastInterval + _UpdateInterval) {
        _FPS = float(_Frames) / (now - _LastInterval);
        _Frames = 0;
        _LastInterval = now;
    }
}

std::string FPS::Label() const {
    char text[32];
    std::snprintf(text, sizeof text, "FPS: %.1f", double(_FPS));
    return text;
}

void FPS::OnOverlay(engine::Overlay& overlay) {
    const engine::Rect screen = overlay.FullScreen();
    const float height = LABEL_FONT_SIZE * 1.5f;
    overlay.DrawLabel({screen.x + LABEL_MARGIN, screen.y + screen.h - height - LABEL_MARGIN, 400, height}, Label(),
                      LABEL_FONT_SIZE, engine::Color::Bytes(43, 47, 58));
}
