#include "Scripts/Utils/Utils.h"

#include "core/Node.h"
#include "core/Screen.h"
#include "platform/Device.h"

#include <algorithm>
#include <cmath>

// [SECTION] safe area

void Utils::SafeArea(engine::Node* rect) { SafeArea(rect, engine::Device::Current().Screen()); }

void Utils::SafeArea(engine::Node* rect, const engine::ScreenInfo& screen) {
    if (!rect) return;
    const float width = float(screen.width);
    const float height = float(screen.height);
    // Screen pixels per canvas unit on this display (the canvas is fitted into the screen).
    const float scale = std::min(width / engine::Screen::REFERENCE_WIDTH, height / engine::Screen::REFERENCE_HEIGHT);
    const float unitsPerPixel = scale > 0 ? 1.f / scale : 1.f;

    engine::Vec2 offset = rect->OffsetMax();
    const engine::Rect& safe = screen.safeArea;
    if (safe.y > 0) {
        offset.y -= safe.y * unitsPerPixel;
    } else if (screen.dpi > 0 && std::sqrt(width * width + height * height) / screen.dpi < TABLET_DIAGONAL_INCHES) {
        offset.y -= (height - safe.h) * 0.5f * unitsPerPixel;
    }
    rect->SetOffsetMax(offset);
}
