#include "Scripts/Game/EggStonePools.h"

#include "anim/Animation.h"
#include "core/Engine.h"
#include "core/Log.h"
#include "scene/Assets.h"
#include "scene/SceneManager.h"
#include "ui/Graphic.h"

#include <string>

namespace EggStonePools {

engine::Node* Take(Pools& pools, int kind, engine::Node* parent) {
    kind = kind == Egg ? Egg : Stone;
    auto& pool = pools[std::size_t(kind)];
    engine::Node* object = nullptr;
    while (!object && pool.size() >= 2) {
        object = pool.front().Get();
        pool.pop_front();
    }
    if (!object) {
        auto* engine = engine::Engine::CurrentOrNull();
        object = engine ? engine->Scenes().Instantiate(TEMPLATES[std::size_t(kind)], parent) : nullptr;
        if (!object) return nullptr;
        object->SetName(std::to_string(kind));
        object->Rect().localScale = {1, 1, 1};
        object->SetLocalPosition({0, 0, 0});
    }
    if (auto* picture = object->GetComponent<engine::Graphic>()) picture->color = engine::Color::White();
    object->SetActive(true);
    return object;
}

void Return(Pools& pools, engine::Node* object, engine::Node* holder) {
    if (!object) return;
    if (auto* clip = object->GetComponent<engine::Animation>()) clip->Stop();
    object->SetActive(false);
    if (holder && object->Parent() != holder) object->SetParent(holder);
    pools[object->Name() == "0" ? Egg : Stone].push_back(object);
}

void CheckTemplates(const char* game) {
    if (auto* engine = engine::Engine::CurrentOrNull())
        for (const char* path : TEMPLATES)
            if (!engine->GetAssets().Exists(path))
                engine::Log::Error(std::string("[") + game + "] Missing template " + path);
}

} // namespace EggStonePools
