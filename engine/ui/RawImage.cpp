#include "ui/RawImage.h"

#include "core/Node.h"
#include "gfx/RenderContext.h"
#include "gfx/SpriteLibrary.h"
#include "gfx/Texture.h"

#include <cmath>

namespace engine {

void RawImage::Draw(RenderContext& ctx) {
    Node* n = GetNode();
    if (!n || !texture) return;
    Color c = DrawColor();
    c.a *= ctx.Alpha();
    if (c.a <= 0) return;
    float tw = float(texture->Width()), th = float(texture->Height());
    // uv y grows upwards; texture rows grow downwards.
    float sx = uvRect.x * tw, sw = uvRect.w * tw;
    float sh = uvRect.h * th, sy = th - (uvRect.y + uvRect.h) * th;
    ctx.DrawTexture(ctx.LocalToViewport(*n), n->LocalRect(), *texture, sx, sy, sw, sh, c);
}

Vec2 RawImage::NaturalSize() const {
    if (!texture) return {};
    return {std::fabs(uvRect.w) * float(texture->Width()), std::fabs(uvRect.h) * float(texture->Height())};
}

void RawImage::Configure(const JsonValue& props) {
    Graphic::Configure(props);
    if (auto path = JsonString(props, "texture"); !path.empty()) texture = SpriteLibrary::LoadTexture(path);
    if (props.is_object() && props.contains("uvRect")) {
        const JsonValue& u = props["uvRect"];
        if (u.is_array() && u.size() == 4 && u[0].is_number() && u[1].is_number() && u[2].is_number() &&
            u[3].is_number())
            uvRect = {u[0].get<float>(), u[1].get<float>(), u[2].get<float>(), u[3].get<float>()};
    }
}

std::unique_ptr<Component> RawImage::Clone() const {
    auto c = std::make_unique<RawImage>();
    CopyGraphicTo(*c);
    static_cast<RawImageDef&>(*c) = *this;
    return c;
}

ENGINE_REGISTER_COMPONENT(RawImage)

} // namespace engine
