#include "Scripts/Utils/KeyFocus.h"

#include "input/Input.h"
#include "platform/Device.h"
#include "ui/Button.h"
#include "ui/Graphic.h"
#include "ui/PointerRouter.h"

#include <algorithm>

namespace KeyPlay {

bool Enabled() { return engine::Device::Current().IsDesktop(); }

double KeyTime(engine::Key key) { return engine::Input::GetKeyDown(key) ? engine::Input::KeyEventTime(key) : -1; }

double PrimaryKeyTime() {
    const double space = KeyTime(engine::Key::Space);
    const double enter = KeyTime(engine::Key::Return);
    if (space < 0) return enter;
    return enter < 0 ? space : std::min(space, enter);
}

bool IsPressable(const engine::Button* button) {
    if (!button || !button->IsInteractable()) return false;
    // Only what a tap at its centre would reach: nothing covers it (a message box, a transition).
    auto* router = engine::PointerRouter::Get();
    if (!router || !router->Enabled()) return false;
    const engine::Rect r = button->GetNode()->WorldRect();
    const engine::Graphic* hit = router->Raycast({r.x + r.w / 2, r.y + r.h / 2});
    for (engine::Node* n = hit ? hit->GetNode() : nullptr; n; n = n->Parent())
        if (auto* widget = n->GetComponent<engine::Selectable>()) return widget == button;
    return false;
}

std::vector<engine::Button*> ShownButtons(engine::Node* root, std::string_view paths) {
    std::vector<engine::Button*> shown;
    if (!root) return shown;
    do {
        const std::size_t bar = paths.find('|');
        const std::string_view path = paths.substr(0, bar);
        paths = bar == std::string_view::npos ? std::string_view() : paths.substr(bar + 1);
        engine::Node* node = path.empty() ? root : root->FindOrNull(path);
        if (!node || !node->ActiveInHierarchy()) continue;
        auto* button = node->GetComponent<engine::Button>();
        if (button && button->Enabled()) shown.push_back(button);
    } while (!paths.empty());
    return shown;
}

engine::Button* FirstShownButton(engine::Node* root, std::string_view paths) {
    const std::vector<engine::Button*> shown = ShownButtons(root, paths);
    return shown.empty() ? nullptr : shown.front();
}

} // namespace KeyPlay

KeyFocus::~KeyFocus() { Set(nullptr); }

engine::Button* KeyFocus::Get() const {
    engine::Node* node = node_.Get();
    return node ? node->GetComponent<engine::Button>() : nullptr;
}

void KeyFocus::Set(engine::Button* button) {
    engine::Button* old = Get();
    if (old == button) return;
    if (old) old->SetFocused(false);
    node_ = button ? button->GetNode() : nullptr;
    if (button) button->SetFocused(true);
}
