#pragma once
// Base of everything drawn in the UI: Image, RawImage, Text, MeshGraphic, Particles.
//
// The renderer walks every loaded scene (in load order, then the persistent nodes) in sibling
// order; a Canvas with a sorting order moves its subtree among the others (see DrawList). It
// calls Draw on each Graphic that is enabled and whose node is active in the hierarchy, with
// the alpha of every enclosing AlphaSource (OpacityGroup) multiplied in. Pointer routing walks
// the same order backwards and hit-tests graphics whose raycastTarget is set.
#include "core/Component.h"
#include "core/Math.h"

#include <functional>

namespace engine {

class RenderContext;

/// A component that fades its whole subtree (OpacityGroup). The renderer multiplies the
/// GroupAlpha of every enabled AlphaSource on a node and its ancestors into what it draws.
class AlphaSource {
public:
    virtual ~AlphaSource() = default;
    /// 0..1; values outside are clamped by the renderer.
    virtual float GroupAlpha() const = 0;
};

class Graphic : public Component {
public:
    /// The colour code sets and reads (RGBA, multiplied into the drawn pixels).
    Graphic();

    Color color = Color::White();
    /// Extra multiplier for state transitions (a pressed button's tint). Never read back as
    /// `color`, so code that compares colours is not fooled by a transition in progress.
    Color tint = Color::White();
    bool raycastTarget = true;

    /// Draws itself; alpha of enclosing opacity groups is available as ctx.Alpha().
    virtual void Draw(RenderContext& ctx) { (void)ctx; }
    /// Whether a pointer at `world` (screen pixels, y up) hits this graphic. Default: inside
    /// WorldRect and, when a hit filter is set (ColliderImage), the filter agrees.
    virtual bool HitTest(Vec2 world) const;
    /// Optional extra filter (e.g. a collider-shaped button).
    std::function<bool(Vec2 world)> hitFilter;

    /// Natural size of the content in canvas units (sprite size, text preferred size); {0,0}
    /// when there is none.
    virtual Vec2 NaturalSize() const { return {}; }
    /// Sets the node's size to NaturalSize (no change when that is {0,0}).
    void SetNativeSize();

    /// color * tint.
    Color DrawColor() const { return color * tint; }

    /// Reads "color" ("#RRGGBB", "#RRGGBBAA" or [r,g,b,a] in 0..1) and "raycastTarget".
    void Configure(const JsonValue& props) override;

protected:
    /// What every graphic's clone copies: the scene file's settings, colour and raycastTarget.
    void CopyGraphicTo(Graphic& copy) const;
};

} // namespace engine
