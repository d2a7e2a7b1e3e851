#pragma once
// Shows a text with colour emoji in a text element: EmojiText::Emojify(text, "🔒<size=40>歲</size>").
// The text is set at once (escapes such as "\n" unescaped); the emoji pictures appear over
// their placeholders two frames after the element is first active (EmojiUtils does the work).
//
// As a component on a text's node ("EmojiText" in a scene file), it emojifies the text that the
// element shows when it starts.
//
// Pending work is kept in a registry keyed by "<node id>-<hash of the text>", locked for every
// access; everything else runs on the main thread.
#include "core/Component.h"

#include <string>
#include <string_view>

namespace engine {
class Text;
}

class EmojiText : public engine::Component {
    ENGINE_COMPONENT(EmojiText)
public:
    /// Shows `text` with its emoji in `self`: removes the pictures of an earlier call, sets the
    /// unescaped text and schedules the pictures for when the element is active. Null is ignored.
    static void Emojify(engine::Text* self, std::string_view text);
    /// Cancels the pending work registered under `id`.
    static void Stop(const std::string& id);
    /// Cancels all pending work.
    static void StopAll();
    /// The registry id of `element` showing `text`.
    static std::string IdOf(const engine::Text& element, std::string_view text);
    /// Whether work is pending under `id`.
    static bool IsPending(const std::string& id);

    /// Backslash escapes as a regular-expression unescape reads them: \n \r \t \f \v \a \e,
    /// \xHH, \uHHHH (pairs of surrogates join), and a backslash before any other punctuation
    /// or blank stands for that character. Anything else (a letter or digit escape that means
    /// nothing, a trailing backslash) stays as written.
    static std::string Unescape(std::string_view text);

    void OnStart() override;
};
