#include "engine/gfx/UiSystem.h"

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Node.h"
#include "engine/gfx/Display.h"
#include "engine/gfx/DrawList.h"
#include "engine/gfx/RenderContext.h"
#include "engine/gfx/Renderer.h"
#include "engine/scene/SceneManager.h"
#include "engine/ui/Font.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/MeshGraphic.h"
#include "engine/ui/Text.h"
#include "engine/ui/Texture.h"

#include <map>

namespace engine {
namespace {
// Engines with a UI system. An entry is removed by the Token its hooks hold, which dies with
// the Engine's hook table, so a new Engine at the same address starts fresh.
std::map<Engine*, std::unique_ptr<UiSystem>>& Systems() {
    static std::map<Engine*, std::unique_ptr<UiSystem>> systems;
    return systems;
}
struct Token {
    Engine* engine;
    ~Token() { Systems().erase(engine); }
};
} // namespace

UiSystem& UiSystem::Ensure(Engine& engine) {
    auto& systems = Systems();
    if (auto it = systems.find(&engine); it != systems.end()) return *it->second;
    auto sys = std::unique_ptr<UiSystem>(new UiSystem(engine));
    UiSystem& ref = *sys;
    systems.emplace(&engine, std::move(sys));
    std::shared_ptr<Token> token(new Token{&engine});
    ref.layoutHook_ = engine.AddStageHook(Stage::Layout, [token, &engine] {
        if (auto it = Systems().find(&engine); it != Systems().end()) it->second->UpdateLayout();
    });
    ref.renderHook_ = engine.AddStageHook(Stage::Render, [token, &engine] {
        if (auto it = Systems().find(&engine); it != Systems().end()) it->second->RenderStage();
    });
    return ref;
}

UiSystem::UiSystem(Engine& engine) : engine_(engine) {}
UiSystem::~UiSystem() = default;

void UiSystem::UpdateLayout() {
    SceneManager& scenes = engine_.Scenes();
    for (Text* t : scenes.FindAll<Text>(false))
        if (t->Enabled()) t->Rebuild();
    for (MeshGraphic* m : scenes.FindAll<MeshGraphic>(false))
        if (m->Enabled()) m->Rebuild();
}

void UiSystem::RenderStage() {
    DrawList list;
    list.Build(engine_.Scenes().AllRoots());
    overlay_.Clear();
    for (OverlayClient* c : list.OverlayClients()) {
        overlay_.depth = 0;
        Guard("overlay pass", [&] { c->OnOverlay(overlay_); });
    }
    if (renderer_) RenderTo(*renderer_);
}

void UiSystem::RenderTo(Renderer& renderer) {
    renderer.Clear(clearColor);
    ScreenRect vp = Display::Viewport();
    renderer.SetViewport(vp);
    RenderContext ctx(renderer, vp.h);
    DrawList list;
    list.Build(engine_.Scenes().AllRoots());
    const auto& clips = list.Clips();
    int currentClip = -2;
    for (const DrawItem& item : list.Items()) {
        if (item.alpha <= 0) continue;
        if (item.clip != currentClip) {
            currentClip = item.clip;
            if (item.clip < 0) {
                renderer.SetClip(nullptr);
            } else {
                const Rect& r = clips[std::size_t(item.clip)];
                Vec2 tl = ctx.WorldToViewport({r.x, r.y + r.h});
                ScreenRect sr{int(std::floor(tl.x)), int(std::floor(tl.y)), int(std::ceil(r.w)), int(std::ceil(r.h))};
                renderer.SetClip(&sr);
            }
        }
        if (currentClip >= 0 && clips[std::size_t(currentClip)].w <= 0) continue;
        ctx.SetAlpha(item.alpha);
        Graphic* g = item.graphic;
        Guard("drawing", [&] { g->Draw(ctx); });
    }
    renderer.SetClip(nullptr);

    // Overlay: screen pixels, y up.
    Affine2 screen{{0, float(vp.h)}, {1, 0}, {0, -1}};
    for (const Overlay::Command& c : overlay_.Sorted()) {
        if (c.texture) {
            ctx.DrawTexture(screen, c.rect, *c.texture, 0, 0, float(c.texture->Width()), float(c.texture->Height()),
                            c.color);
        } else if (!c.text.empty()) {
            Font* font = Font::Get();
            if (!font) continue;
            TextSettings s;
            s.font = font;
            s.fontSize = c.fontSize;
            s.alignment = c.alignment;
            s.rect = c.rect;
            s.verticalOverflow = VerticalWrap::Overflow;
            ctx.DrawText(screen, TextLayout::Compute(c.text, s), *font, c.color);
        }
    }
}

} // namespace engine
