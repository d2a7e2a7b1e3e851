#pragma once
// Screen-frame services every screen uses, on one process-wide instance.
//
//   Utils::Instance()->FadeScene(Define::SCENE_MAIN, true);   // change screen with the transition
//   Utils::SafeArea(root);                                     // fit a screen's root when it opens
//
// Sections below are filled by the parts of the app that own them; device services, downloads of
// images, crash reports and the back key join here as they are built.
// Main thread only, except SaveToFile, which any thread may call.
#include "Scripts/Utils/Singleton.h"
#include "engine/platform/Files.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace engine {
class Node;
struct ScreenInfo;
} // namespace engine

class Utils : public Singleton<Utils> {
    ENGINE_COMPONENT(Utils)
  public:
    // [SECTION] screen changes
    /// Changes the screen to `sceneName`. Without `fading`, at once (sceneFadeState becomes 1).
    /// With `fading`, through the active element named "SceneLoader": nothing happens when the
    /// screen has none or its load is already running. Records the name in currentSceneName.
    void FadeScene(const std::string& sceneName, bool fading);

    /// The screen last asked for.
    std::string currentSceneName;
    /// 1 after a screen change without transition.
    int sceneFadeState = 0;

    // [SECTION] safe area
    /// Moves the upper edge of `rect` (its upper-right offset) down by the display's unsafe
    /// height: by the safe area's bottom inset when it has one, else on screens under 7 inches by
    /// half the height outside the safe area; larger screens without a bottom inset stay.
    /// Screen pixels are converted to canvas units. Nothing for a null node.
    static void SafeArea(engine::Node* rect);
    /// The same for given screen facts (tests, previews).
    static void SafeArea(engine::Node* rect, const engine::ScreenInfo& screen);
    /// Diagonal, in inches, from which a screen counts as a tablet.
    static constexpr float TABLET_DIAGONAL_INCHES = 7.f;

    // [SECTION] files
    /// Serialises the app's file writes.
    inline static std::mutex ioLock;
    /// Queues a write of `bytes` to `path` to the main thread: under ioLock the parent folder is
    /// created when missing and the bytes written; then `callback(path)` runs. A failed write is
    /// logged as an error (after the lock is released) and the callback does not run. Nothing for
    /// null bytes or without a running engine.
    static void SaveToFile(std::shared_ptr<const engine::Bytes> bytes, std::string path,
                           std::function<void(const std::string& path)> callback = {});
};
