/*
 * Draws a sprite, or a plain or rounded rectangle with an optional outline when there is none.
 * Draw works out the final colours first, then fits the rect to the sprite's aspect, asks the
 * sprite for a region at a suitable pixel size and passes that to the context, with borders if
 * sliced. The pixel size of the last unsliced or non-vector draw is remembered between frames to
 * decide when a vector sprite is worth an exact raster.
 */
#include "ui/Image.h"

#include "core/Node.h"
#include "core/JsonColor.h"
#include "gfx/RenderContext.h"
#include "gfx/SpriteLibrary.h"
#include "gfx/Texture.h"

#include <algorithm>
#include <cmath>

namespace engine {
namespace {
// Matching draws needed after a size change: the change resets the count to 0, so the third repeat
// at that size is exact.
constexpr int STEADY_DRAWS = 3;
}

void Image::Draw(RenderContext& ctx) {
    Node* n = GetNode();
    if (!n) return;
    Color c = DrawColor();
    c.a *= ctx.Alpha();
    // The outline follows the tint but not the fill colour, so a ring can show around a fully
    // transparent fill.
    Color oc = outlineColor * tint;
    oc.a *= ctx.Alpha();
    if (c.a <= 0 && (outlineWidth <= 0 || oc.a <= 0)) return;
    Affine2 m = ctx.LocalToViewport(*n);
    Rect r = n->LocalRect();
    if (!sprite) {
        if (cornerRadius > 0) {
            if (c.a > 0) ctx.DrawRoundedRect(m, r, cornerRadius, 0, c);
            if (outlineWidth > 0 && oc.a > 0) ctx.DrawRoundedRect(m, r, cornerRadius, outlineWidth, oc);
        } else {
            ctx.FillRect(m, r, c);
            if (outlineWidth > 0 && oc.a > 0) {
                // Capped at half the shorter side so opposite strips never overlap: a 100 x 40
                // rect with width 30 uses 20.
                float w = std::min(outlineWidth, std::min(r.w, r.h) / 2);
                ctx.FillRect(m, {r.x, r.y, r.w, w}, oc);
                ctx.FillRect(m, {r.x, r.y + r.h - w, r.w, w}, oc);
                // The side strips stop short of the top and bottom ones; otherwise a translucent
                // outline would be blended twice at the corners.
                ctx.FillRect(m, {r.x, r.y + w, w, r.h - 2 * w}, oc);
                ctx.FillRect(m, {r.x + r.w - w, r.y + w, w, r.h - 2 * w}, oc);
            }
        }
        return;
    }
    if (preserveAspect) {
        Vec2 ns = sprite->PixelSize();
        if (ns.x > 0 && ns.y > 0 && r.w > 0 && r.h > 0) {
            float aspect = ns.x / ns.y;
            // A square sprite in a 200 x 100 rect has aspect 1, so the width shrinks to 100 and x
            // moves in by 50.
            if (r.w / r.h > aspect) {
                float w = r.h * aspect;
                r.x += (r.w - w) * 0.5f;
                r.w = w;
            } else {
                float h = r.w / aspect;
                r.y += (r.h - h) * 0.5f;
                r.h = h;
            }
        }
    }
    float pw = std::fabs(r.w) * m.ScaleX(), ph = std::fabs(r.h) * m.ScaleY();
    SpriteBorder slices = border.IsZero() ? sprite->border : border;
    bool sliced = type == Type::Sliced && !slices.IsZero();
    SpriteRegion region;
    float cornerScale = 1.f;
    if (sliced && sprite->IsVector()) {
        // Rasterise at the on-screen density of the corners, not of the stretched whole.
        Vec2 ps = sprite->PixelSize();
        // At 100 pixels per unit and an on-screen scale of 2 the density is 2, so a 64 pixel
        // sprite is rasterised at 128.
        float density = 100.f / sprite->pixelsPerUnit * m.ScaleY();
        region = sprite->Resolve(ps.x * density, ps.y * density);
        cornerScale = 100.f / sprite->pixelsPerUnit;
    } else {
        // Rounded so that changes too small to alter the whole-pixel size do not restart the
        // count.
        Vec2 px{std::round(pw), std::round(ph)};
        if (px == lastPixels_) steadyDraws_ = std::min(steadyDraws_ + 1, STEADY_DRAWS);
        else steadyDraws_ = lastPixels_ == Vec2{} ? STEADY_DRAWS : 0; // the first draw is exact
        lastPixels_ = px;
        region = sprite->Resolve(pw, ph, steadyDraws_ >= STEADY_DRAWS || !sprite->IsVector());
        cornerScale = 100.f / sprite->pixelsPerUnit;
    }
    if (sliced) ctx.DrawRegion(m, r, region, c, slices, cornerScale);
    else ctx.DrawRegion(m, r, region, c);
}

Vec2 Image::NaturalSize() const { return sprite ? sprite->NaturalSize() : Vec2{}; }

void Image::Configure(const JsonValue& props) {
    Graphic::Configure(props);
    if (auto path = JsonString(props, "sprite"); !path.empty()) sprite = SpriteLibrary::Load(path);
    preserveAspect = JsonBool(props, "preserveAspect", preserveAspect);
    std::string t = JsonString(props, "imageType", type == Type::Sliced ? "sliced" : "simple");
    type = t == "sliced" ? Type::Sliced : Type::Simple;
    cornerRadius = JsonFloat(props, "cornerRadius", cornerRadius);
    outlineWidth = JsonFloat(props, "outlineWidth", outlineWidth);
    outlineColor = JsonColor(props, "outlineColor", outlineColor);
    if (props.is_object() && props.contains("border")) {
        const JsonValue& b = props["border"];
        // A border that is not exactly four numbers is ignored whole and the current one stays.
        if (b.is_array() && b.size() == 4 && b[0].is_number() && b[1].is_number() && b[2].is_number() &&
            b[3].is_number())
            border = {b[0].get<float>(), b[1].get<float>(), b[2].get<float>(), b[3].get<float>()};
    }
}

void Image::CopySettingsTo(Image& c) const {
    CopyGraphicTo(c);
    // Assigns only the ImageDef part, so the raster history is not copied and a clone starts with
    // its own first draw.
    static_cast<ImageDef&>(c) = *this;
}

std::unique_ptr<Component> Image::Clone() const {
    auto c = std::make_unique<Image>();
    CopySettingsTo(*c);
    return c;
}

ENGINE_REGISTER_COMPONENT(Image)

} // namespace engine
