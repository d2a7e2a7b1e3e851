#pragma once
// The scene module's part of an Engine: its asset folder and its scene manager, made on first use
// (Engine::Scenes(), GetAssets(), PersistentRoot()) and kept by the engine as its NodeWorld, so
// the frame loop walks the loaded screens without the core knowing of scenes. Main thread only.
#include "core/NodeWorld.h"
#include "scene/Assets.h"
#include "scene/SceneManager.h"

namespace engine {

class Engine;

class SceneWorld final : public NodeWorld {
public:
    /// The engine's world, made and handed to the engine on first call.
    static SceneWorld& Of(Engine& engine);

    SceneWorld(const std::filesystem::path& assetsDir, const Clock* clock);

    std::vector<Node*> AllRoots() const override { return scenes.AllRoots(); }
    void ProcessPending() override { scenes.InternalProcessPending(); }
    void Shutdown() override { scenes.InternalShutdown(); }

    Assets assets; // before scenes: the scenes go first
    SceneManager scenes;
};

} // namespace engine
