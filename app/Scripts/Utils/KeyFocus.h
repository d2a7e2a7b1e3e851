#pragma once
// Key play shared by the screens of a desktop build: whether keys play at all (a phone build has
// none), the primary key (Space or Enter, which presses a screen's primary button), the lookup of
// the first shown button among named ones, and the one button of a screen that shows keyboard
// focus (the button a key would press). Main thread only.
#include "core/Node.h"
#include "input/Touch.h"

#include <string_view>
#include <vector>

namespace engine {
class Button;
}

namespace KeyPlay {

/// Keys play on this build (the device is a desktop).
bool Enabled();
/// The earliest event time (real-time seconds, Input::KeyEventTime) of Space or Enter pressed this
/// frame, or -1 when neither was.
double PrimaryKeyTime();
/// The event time of `key` pressed this frame (real-time seconds), or -1.
double KeyTime(engine::Key key);
/// Of `paths` ('|' between them, below `root`; "" is `root` itself), those that are shown and
/// carry an enabled Button, in the order of `paths`; none when `root` is null.
std::vector<engine::Button*> ShownButtons(engine::Node* root, std::string_view paths);
/// The first of ShownButtons(root, paths); nullptr when none is shown.
engine::Button* FirstShownButton(engine::Node* root, std::string_view paths);
/// The button takes presses now and a tap at its centre would reach it (nothing covers it).
bool IsPressable(const engine::Button* button);

} // namespace KeyPlay

/// The focused button of one screen: setting another takes the focus from the previous one.
class KeyFocus {
public:
    KeyFocus() = default;
    ~KeyFocus();
    KeyFocus(const KeyFocus&) = delete;
    KeyFocus& operator=(const KeyFocus&) = delete;

    /// Focuses `button` (nullptr: none).
    void Set(engine::Button* button);
    /// The focused button, or nullptr (also once its node is gone).
    engine::Button* Get() const;

private:
    engine::NodeRef node_;
};
