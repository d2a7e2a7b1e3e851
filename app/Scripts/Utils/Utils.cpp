#include "Scripts/Utils/Utils.h"

#include "Scripts/Loading/SceneLoader.h"
#include "engine/core/Dispatcher.h"
#include "engine/core/Node.h"
#include "engine/core/Screen.h"
#include "engine/platform/Device.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

ENGINE_REGISTER_COMPONENT(Utils)

// [SECTION] screen changes

void Utils::FadeScene(const std::string& sceneName, bool fading) {
    currentSceneName = sceneName;
    engine::Engine* engine = engine::Engine::CurrentOrNull();
    if (!engine) return;
    if (!fading) {
        sceneFadeState = 1;
        engine->Scenes().LoadSingle(sceneName);
        return;
    }
    engine::Node* node = engine->Scenes().FindActive("SceneLoader");
    SceneLoader* loader = node ? node->GetComponent<SceneLoader>() : nullptr;
    if (!loader) {
        engine::Log::Warning(
            "[Utils] FadeScene('" + sceneName +
            "'): the screen has no active \"SceneLoader\"; add the template Prefabs/SceneLoader.");
        return;
    }
    if (loader->IsLoading()) return;
    loader->LoadScene(sceneName);
}

// [SECTION] safe area

void Utils::SafeArea(engine::Node* rect) {
    SafeArea(rect, engine::Device::Current().Screen());
}

void Utils::SafeArea(engine::Node* rect, const engine::ScreenInfo& screen) {
    if (!rect) return;
    const float width = float(screen.width);
    const float height = float(screen.height);
    // Screen pixels per canvas unit on this display (the canvas is fitted into the screen).
    const float scale =
        std::min(width / engine::Screen::REFERENCE_WIDTH, height / engine::Screen::REFERENCE_HEIGHT);
    const float unitsPerPixel = scale > 0 ? 1.f / scale : 1.f;

    engine::Vec2 offset = rect->OffsetMax();
    const engine::Rect& safe = screen.safeArea;
    if (safe.y > 0) {
        offset.y -= safe.y * unitsPerPixel;
    } else if (screen.dpi > 0 &&
               std::sqrt(width * width + height * height) / screen.dpi < TABLET_DIAGONAL_INCHES) {
        offset.y -= (height - safe.h) * 0.5f * unitsPerPixel;
    }
    rect->SetOffsetMax(offset);
}

// [SECTION] files

void Utils::SaveToFile(std::shared_ptr<const engine::Bytes> bytes, std::string path,
                       std::function<void(const std::string& path)> callback) {
    if (!bytes) return;
    if (!engine::Engine::CurrentOrNull()) return;
    engine::Dispatcher::Main().Post(
        [bytes = std::move(bytes), path = std::move(path), callback = std::move(callback)] {
            engine::FileResult result;
            {
                std::lock_guard lock(ioLock);
                const std::filesystem::path parent = std::filesystem::path(path).parent_path();
                if (!parent.empty()) result = engine::Files::CreateDir(parent);
                if (result) result = engine::Files::WriteAllBytes(path, *bytes);
            }
            if (!result) {
                engine::Log::Error("[Utils] SaveToFile failed: " + result.error);
                return;
            }
            if (callback) callback(path);
        });
}
