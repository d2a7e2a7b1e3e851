#include "scene/SceneWorld.h"

#include "core/Engine.h"

namespace engine {

SceneWorld::SceneWorld(const std::filesystem::path& assetsDir, const Clock* clock) : assets(assetsDir) {
    scenes.InternalBind(&assets, clock);
}

SceneWorld& SceneWorld::Of(Engine& engine) {
    if (auto* world = dynamic_cast<SceneWorld*>(engine.InternalWorld())) return *world;
    auto made = std::make_unique<SceneWorld>(engine.AssetsDir(), &engine.GetClock());
    SceneWorld& world = *made;
    engine.InternalSetWorld(std::move(made));
    return world;
}

SceneManager& Engine::Scenes() { return SceneWorld::Of(*this).scenes; }
Assets& Engine::GetAssets() { return SceneWorld::Of(*this).assets; }
Node* Engine::PersistentRoot() { return Scenes().InternalPersistentRoot(); }

} // namespace engine
