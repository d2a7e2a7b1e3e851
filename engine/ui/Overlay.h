#pragma once
// The overlay pass: immediate-mode drawing above every scene, once per frame in the Render
// stage. Components that implement OverlayClient are called in tree order (sorted by their
// depth: lower depths are drawn later, on top) and record full-screen textures and labels.
// Coordinates are screen pixels (the letterboxed canvas), origin lower-left, y up. The pass
// runs in headless runs too, so what clients compute from it (a fade's alpha) does not depend
// on having a window.
#include "core/Math.h"
#include "gfx/TextLayout.h"

#include <memory>
#include <string>
#include <vector>

namespace engine {

class Texture;
class Overlay;

class OverlayClient {
public:
    /// Makes sure the running engine has its overlay pass (see UiSystem).
    OverlayClient();
    virtual ~OverlayClient() = default;
    /// Called once per frame while the component is enabled and its node active.
    virtual void OnOverlay(Overlay& overlay) = 0;
};

class Overlay {
public:
    struct Command {
        int depth = 0;
        Rect rect;
        std::shared_ptr<Texture> texture; ///< a texture, or
        std::string text;                 ///< a label
        int fontSize = 36;
        TextAnchor alignment = TextAnchor::UpperLeft;
        Color color = Color::White();
    };

    /// Depth of what is drawn next; lower values end up on top (e.g. -1000 for a fade).
    int depth = 0;

    /// The whole screen: {0, 0, width, height} in screen pixels.
    Rect FullScreen() const;
    /// Stretches `texture` over `rect`, tinted by `color` (alpha included).
    void DrawTexture(Rect rect, std::shared_ptr<Texture> texture, Color color = Color::White());
    /// A line or block of text in `rect` (font size in screen pixels).
    void DrawLabel(Rect rect, std::string text, int fontSize = 36, Color color = Color::White(),
                   TextAnchor alignment = TextAnchor::UpperLeft);

    /// What was recorded this pass, in drawing order (lowest priority first).
    std::vector<Command> Sorted() const;
    void Clear() { commands_.clear(); }

private:
    std::vector<Command> commands_;
};

} // namespace engine
