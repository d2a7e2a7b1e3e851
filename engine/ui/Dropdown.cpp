#include "ui/Dropdown.h"

#include "core/JsonColor.h"
#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/ScrollRect.h"
#include "ui/Text.h"
#include "ui/ViewportMask.h"

#include <algorithm>

namespace engine {

namespace {
void Stretch(Node* n) {
    RectTransform& r = n->Rect();
    r.anchorMin = {0, 0};
    r.anchorMax = {1, 1};
    r.pivot = {0.5f, 0.5f};
    r.anchoredPosition = {};
    r.sizeDelta = {};
}

// Runs `fn` on the dropdown of `self` when it still exists.
constexpr float LIST_OUTLINE = 2;
constexpr int SHADOW_LAYERS = 4;
constexpr float SHADOW_SPREAD = 16;
constexpr float SHADOW_DROP = 8;
constexpr Color SHADOW_COLOR = Color::Bytes(0x1B, 0x24, 0x40, 0x0C);

template <class F> auto OnDropdown(NodeRef self, F fn) {
    return [self, fn](auto&&...) {
        if (Node* n = self.Get())
            if (auto* d = n->GetComponent<Dropdown>()) fn(*d);
    };
}
} // namespace

void Dropdown::AddOptions(const std::vector<std::string>& options) {
    options_.insert(options_.end(), options.begin(), options.end());
    RefreshShownValue();
}

void Dropdown::AddOption(std::string option) {
    options_.push_back(std::move(option));
    RefreshShownValue();
}

void Dropdown::ClearOptions() {
    Hide();
    options_.clear();
    value_ = 0;
    RefreshShownValue();
}

void Dropdown::SetValueWithoutNotify(int value) {
    value_ = options_.empty() ? 0 : std::clamp(value, 0, int(options_.size()) - 1);
    RefreshShownValue();
}

void Dropdown::SetValue(int value) {
    int old = value_;
    SetValueWithoutNotify(value);
    if (value_ != old) onValueChanged.Invoke(value_);
}

std::string Dropdown::SelectedText() const {
    if (value_ < 0 || value_ >= int(options_.size())) return {};
    return options_[std::size_t(value_)];
}

Text* Dropdown::Caption() const {
    Node* n = RefOrNull("captionText");
    if (!n && GetNode()) n = GetNode()->FindOrNull("Label");
    return n ? n->GetComponent<Text>() : nullptr;
}

void Dropdown::RefreshShownValue() {
    if (Text* t = Caption()) t->text = SelectedText();
}

bool Dropdown::IsExpanded() const {
    Node* n = list_.Get();
    return n && !n->IsDestroying();
}

void Dropdown::OnPointerClick(const PointerEventData&) {
    if (!IsInteractable()) return;
    if (IsExpanded()) Hide();
    else Show();
}

void Dropdown::Choose(int index) {
    SetValue(index);
    Hide();
}

void Dropdown::Show() {
    Node* self = GetNode();
    if (!self || IsExpanded() || !IsInteractable() || options_.empty()) return;
    Node* root = self->Root();
    Vec3 rootScale = root->WorldScale();
    float sx = rootScale.x != 0 ? rootScale.x : 1, sy = rootScale.y != 0 ? rootScale.y : 1;
    Rect box = self->WorldRect();
    Rect screen = root->WorldRect();
    int count = int(options_.size());
    int visible = std::clamp(maxVisibleItems, 1, count);
    float itemWorld = (itemHeight > 0 ? itemHeight * self->WorldScale().y : box.h);
    float listWorld = itemWorld * float(visible);
    bool below = box.y - listWorld >= screen.y || box.y + box.h + listWorld > screen.y + screen.h;
    float itemLocal = itemWorld / sy;
    NodeRef selfRef = self;

    // Everything outside the list closes it.
    Node* blocker = root->CreateChild("Dropdown Blocker");
    Stretch(blocker);
    auto* shade = blocker->AddComponent<Image>();
    shade->color = Color::Clear();
    auto* close = blocker->AddComponent<Button>();
    close->tintTransition = false;
    close->onClick.AddListener(OnDropdown(selfRef, [](Dropdown& d) { d.Hide(); }));

    Node* list = root->CreateChild("Dropdown List");
    RectTransform& lr = list->Rect();
    lr.anchorMin = lr.anchorMax = {0.5f, 0.5f};
    lr.pivot = {0, 1};
    lr.sizeDelta = {box.w / sx, listWorld / sy};
    list->SetWorldPosition({box.x, below ? box.y : box.y + box.h + listWorld, 0});
    auto* bg = list->AddComponent<Image>();
    bg->color = listColor;
    bg->outlineWidth = LIST_OUTLINE;
    bg->outlineColor = outlineColor;

    // A soft shadow under the list sets it apart from the card it opens over: layers that grow
    // and fade, on the blocker, which is drawn just before the list and goes with it.
    const float listTop = below ? box.y : box.y + box.h + listWorld;
    for (int layer = 1; layer <= SHADOW_LAYERS; ++layer) {
        const float spread = SHADOW_SPREAD * float(layer) / float(SHADOW_LAYERS);
        Node* shadow = blocker->CreateChild("Dropdown Shadow " + std::to_string(layer));
        RectTransform& sr = shadow->Rect();
        sr.anchorMin = sr.anchorMax = {0.5f, 0.5f};
        sr.pivot = {0, 1};
        sr.sizeDelta = lr.sizeDelta + Vec2{2 * spread, 2 * spread};
        shadow->SetWorldPosition({box.x - spread * sx, listTop + (spread - SHADOW_DROP) * sy, 0});
        auto* shadowImage = shadow->AddComponent<Image>();
        shadowImage->color = SHADOW_COLOR;
        shadowImage->cornerRadius = spread * 1.5f;
        shadowImage->raycastTarget = false;
    }

    Node* viewport = list->CreateChild("Viewport");
    Stretch(viewport);
    viewport->Rect().sizeDelta = {-2 * LIST_OUTLINE, -2 * LIST_OUTLINE}; // the outline stays visible
    EnsureViewportMask(viewport);
    Node* content = viewport->CreateChild("Content");
    RectTransform& cr = content->Rect();
    cr.anchorMin = {0, 1};
    cr.anchorMax = {1, 1};
    cr.pivot = {0.5f, 1};
    cr.sizeDelta = {0, itemLocal * float(count)};

    Text* caption = Caption();
    for (int i = 0; i < count; ++i) {
        Node* item = content->CreateChild("Item " + std::to_string(i));
        RectTransform& ir = item->Rect();
        ir.anchorMin = {0, 1};
        ir.anchorMax = {1, 1};
        ir.pivot = {0.5f, 1};
        ir.anchoredPosition = {0, -itemLocal * float(i)};
        ir.sizeDelta = {0, itemLocal};
        auto* img = item->AddComponent<Image>();
        img->color = i == value_ ? selectedColor : itemColor;
        auto* button = item->AddComponent<Button>();
        button->onClick.AddListener(OnDropdown(selfRef, [i](Dropdown& d) { d.Choose(i); }));

        Node* labelNode = item->CreateChild("Item Label");
        Stretch(labelNode);
        labelNode->Rect().sizeDelta = {-48, 0};
        auto* label = labelNode->AddComponent<Text>();
        label->text = options_[std::size_t(i)];
        label->raycastTarget = false;
        label->color = textColor;
        label->alignment = TextAnchor::MiddleLeft;
        label->horizontalOverflow = HorizontalWrap::Overflow;
        label->fontSize = caption ? caption->fontSize : std::max(12, int(itemLocal * 0.4f));
        if (caption) label->font = caption->font;
    }

    auto* scroll = list->AddComponent<ScrollRect>();
    scroll->horizontal = false;
    scroll->vertical = true;
    scroll->movementType = ScrollRect::MovementType::Clamped;
    scroll->SetContent(content);
    if (count > visible) scroll->SetVerticalNormalizedPosition(1.f - float(value_) / float(count - visible));

    list_ = list;
    blocker_ = blocker;
}

void Dropdown::Hide() {
    // Deferred: the list's own buttons may be the ones calling.
    if (Node* n = list_.Get()) n->Destroy();
    if (Node* n = blocker_.Get()) n->Destroy();
    list_ = {};
    blocker_ = {};
}

void Dropdown::Configure(const JsonValue& props) {
    Selectable::Configure(props);
    if (auto it = props.find("options"); it != props.end() && it->is_array()) {
        options_.clear();
        for (const JsonValue& o : *it)
            if (o.is_string()) options_.push_back(o.get<std::string>());
    }
    value_ = options_.empty() ? 0 : std::clamp(JsonInt(props, "value", value_), 0, int(options_.size()) - 1);
    itemHeight = JsonFloat(props, "itemHeight", itemHeight);
    maxVisibleItems = std::max(1, JsonInt(props, "maxVisibleItems", maxVisibleItems));
    listColor = JsonColor(props, "listColor", listColor);
    itemColor = JsonColor(props, "itemColor", itemColor);
    selectedColor = JsonColor(props, "selectedColor", selectedColor);
    textColor = JsonColor(props, "textColor", textColor);
    outlineColor = JsonColor(props, "outlineColor", outlineColor);
}

void Dropdown::OnEnable() {
    Selectable::OnEnable();
    RefreshShownValue();
}

void Dropdown::OnDisable() {
    Selectable::OnDisable();
    Hide();
}

void Dropdown::OnDestroy() { Hide(); }

ENGINE_REGISTER_COMPONENT(Dropdown)

} // namespace engine
