/*
 * Edits one line of text held twice: as code points, which the caret and the edits index, and as
 * UTF-8 for listeners. Update gathers a frame's keys into a working copy, Filter drops what the
 * content type or limit forbids, and Replace stores both forms, refreshes the children and
 * notifies. Focus normally goes through the PointerRouter, which calls back into OnSelect and
 * OnDeselect. PlaceCaret runs after every change and again each LateUpdate, reading the glyph
 * positions to place the caret and slide the text.
 */
#include "ui/InputField.h"

#include "core/Clock.h"
#include "core/JsonColor.h"
#include "gfx/Utf8.h"
#include "input/InputSystem.h"
#include "ui/PointerRouter.h"
#include "gfx/Font.h"
#include "ui/Image.h"
#include "ui/LayoutGroup.h"
#include "ui/Text.h"
#include "ui/ViewportMask.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
std::string Encode(const std::u32string& cps) {
    std::string out;
    for (char32_t c : cps) Utf8::Append(out, c);
    return out;
}

bool IsAsciiAlnum(char32_t c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
} // namespace

// [SECTION] text

std::u32string InputField::Filter(const std::u32string& current, std::size_t at, const std::u32string& cps,
                                  bool limited) const {
    std::u32string out;
    // True when the insertion point is in front of an existing minus sign, where neither a digit
    // nor a second minus may go.
    bool minusAfter = at < current.size() && current[at] == U'-';
    for (char32_t c : cps) {
        if (c < 0x20 || c == 0x7F) continue; // line breaks, tabs and other controls
        // Counts characters already accepted in this call: entering "1-2" into an empty integer
        // field keeps "12", since the minus no longer comes first.
        bool atStart = at + out.size() == 0;
        if (contentType == ContentType::IntegerNumber) {
            bool digit = c >= '0' && c <= '9';
            // One minus, in front; nothing goes before it.
            if (digit && atStart && minusAfter) continue;
            if (!digit && !(c == U'-' && atStart && !minusAfter)) continue;
        } else if (contentType == ContentType::Alphanumeric && !IsAsciiAlnum(c)) {
            continue;
        }
        // With 8 characters present and a limit of 10, entering "abcd" keeps "ab".
        if (limited && characterLimit > 0 && current.size() + out.size() >= std::size_t(characterLimit)) break;
        out.push_back(c);
    }
    return out;
}

// The one place that writes codepoints_ and text_, which must stay in step. The children are
// refreshed before the event fires, so a listener sees the finished state and may set the text
// again.
void InputField::Replace(std::u32string cps, bool notify) {
    std::string encoded = Encode(cps);
    bool changed = encoded != text_;
    codepoints_ = std::move(cps);
    text_ = std::move(encoded);
    caret_ = std::clamp(caret_, 0, int(codepoints_.size()));
    Refresh();
    if (changed && notify) onValueChanged.Invoke(text_);
}

// Filtered against an empty text because the old content is replaced, not added to.
void InputField::SetTextWithoutNotify(std::string_view text) { Replace(Filter({}, 0, Utf8::Decode(text)), false); }

void InputField::SetText(std::string_view text) { Replace(Filter({}, 0, Utf8::Decode(text)), true); }

void InputField::RemoveAllListeners() {
    onValueChanged.RemoveAllListeners();
    onEndEdit.RemoveAllListeners();
}

std::string InputField::DisplayText() const {
    // One star per code point, not per byte, which is what PlaceCaret counts on for passwords.
    if (contentType == ContentType::Password) return std::string(codepoints_.size(), '*');
    return text_;
}

// [SECTION] focus

void InputField::ActivateInputField() {
    if (!IsInteractable()) return;
    if (auto* router = PointerRouter::Get()) {
        router->SetSelected(this); // calls OnSelect
        return;
    }
    OnSelect();
}

void InputField::DeactivateInputField() {
    if (!focused_) return;
    // If the router holds this field as selected it must clear that selection itself, or it would
    // go on pointing at a field that is no longer being edited.
    if (auto* router = PointerRouter::Get(); router && router->Selected() == this) {
        router->SetSelected(nullptr); // calls OnDeselect
        return;
    }
    OnDeselect();
}

void InputField::OnSelect() {
    // A second select while editing must not throw the caret back to the end.
    if (focused_ || !IsInteractable()) return;
    focused_ = true;
    focusTime_ = Time::time();
    caret_ = int(codepoints_.size());
    if (auto* in = InputSystem::Get()) in->SetTextInputActive(true);
    Refresh();
}

void InputField::OnDeselect() {
    if (!focused_) return;
    // Cleared before onEndEdit fires, so a listener that deactivates the field again returns at
    // once and the event is not repeated.
    focused_ = false;
    if (auto* in = InputSystem::Get()) in->SetTextInputActive(false);
    Refresh();
    onEndEdit.Invoke(text_);
}

void InputField::SetCaretPosition(int position) {
    caret_ = std::clamp(position, 0, int(codepoints_.size()));
    // Restarts the blink, so the caret is visible right after a move.
    focusTime_ = Time::time();
    PlaceCaret();
}

// [SECTION] frame

void InputField::Update() {
    if (!focused_) return;
    auto* in = InputSystem::Get();
    if (!in) return;
    // A field that stops being interactable in the middle of an edit ends it as usual, with
    // onEndEdit.
    if (!IsInteractable()) {
        DeactivateInputField();
        return;
    }
    // Works on copies in a fixed order: deletions, caret moves, then typed text. With "abc", the
    // caret at 3, one Backspace and a typed "x", the result is "abx" with the caret at 3.
    std::u32string cps = codepoints_;
    int caret = caret_;
    for (int i = in->KeyPresses(Key::Backspace); i > 0 && caret > 0; --i) cps.erase(std::size_t(--caret), 1);
    for (int i = in->KeyPresses(Key::Delete); i > 0 && caret < int(cps.size()); --i) cps.erase(std::size_t(caret), 1);
    caret = std::max(0, caret - in->KeyPresses(Key::Left));
    caret = std::min(int(cps.size()), caret + in->KeyPresses(Key::Right));
    if (in->KeyPresses(Key::Home) > 0) caret = 0;
    if (in->KeyPresses(Key::End) > 0) caret = int(cps.size());
    if (!in->Text().empty()) {
        const std::u32string entered = Utf8::Decode(in->Text());
        std::u32string typed = Filter(cps, std::size_t(caret), entered);
        // Filtering again without the limit tells the two kinds of loss apart. In an integer field
        // holding "12" with limit 3, typing "a3" gives "3" both ways and shows no note, while "34"
        // gives "3" against "34" and does.
        const bool stopped = typed.size() < Filter(cps, std::size_t(caret), entered, false).size();
        cps.insert(std::size_t(caret), typed);
        caret += int(typed.size());
        if (stopped) ShowLimitNote();
    }
    bool moved = caret != caret_;
    // Set before Replace, which clamps the caret to the new text and places it.
    caret_ = caret;
    if (cps != codepoints_) Replace(std::move(cps), true);
    if (moved) focusTime_ = Time::time();
    // Handled last, so characters typed in the same frame are part of the text given to onEndEdit.
    if (in->KeyDown(Key::Return)) DeactivateInputField();
}

void InputField::LateUpdate() {
    Selectable::LateUpdate();
    PlaceCaret();
    if (Node* note = limitNode_.Get(); note && note->ActiveSelf() && Time::time() - limitTime_ >= LIMIT_NOTE_SECONDS)
        note->SetActive(false);
}

Text* InputField::LimitNote() const {
    Node* n = limitNode_.Get();
    return n ? n->GetComponent<Text>() : nullptr;
}

void InputField::ShowLimitNote() {
    // Restarted on each stopped entry, so the note stays up while the user keeps typing against
    // the limit.
    limitTime_ = Time::time();
    Node* note = limitNode_.Get();
    // Built on first need, then only hidden and shown again.
    if (!note && GetNode()) {
        note = GetNode()->CreateChild("LimitNote");
        auto* t = note->AddComponent<Text>();
        t->raycastTarget = false;
        t->richText = false;
        t->alignment = TextAnchor::MiddleRight;
        t->horizontalOverflow = HorizontalWrap::Overflow;
        t->color = Color::Bytes(0xFC, 0x69, 0x6A);
        // Two thirds of the field's size, so 30 becomes 20, but not below the font minimum.
        if (Text* field = TextComponent()) t->fontSize = std::max(Font::MIN_SIZE, field->fontSize * 2 / 3);
        RectTransform& r = note->Rect();
        r.anchorMin = {0, 0};
        r.anchorMax = {1, 1};
        r.sizeDelta = {-24, 0};
        r.anchoredPosition = {0, 0};
        limitNode_ = note;
    }
    if (!note) return;
    note->GetComponent<Text>()->text = std::to_string(characterLimit) + "/" + std::to_string(characterLimit);
    note->SetActive(true);
    onLimitReached.Invoke();
}

void InputField::Refresh() {
    if (Text* t = TextComponent()) t->text = DisplayText();
    if (Node* p = Placeholder()) p->SetActive(codepoints_.empty());
    PlaceCaret();
}

void InputField::PlaceCaret() {
    Text* t = TextComponent();
    if (!t) return;
    Node* tn = t->GetNode();
    // Captured once, before any scroll is applied. The position is rewritten below as base minus
    // scroll, so reading it again later would add the scroll in twice.
    if (!hasTextBase_) {
        textBaseX_ = tn->Rect().anchoredPosition.x;
        hasTextBase_ = true;
    }
    Node* caretNode = caretNode_.Get();
    // A child of the text node, so it slides along with the text.
    if (!caretNode && focused_) {
        caretNode = tn->CreateChild("Caret");
        auto* img = caretNode->AddComponent<Image>();
        img->raycastTarget = false;
        caretNode_ = caretNode;
    }

    Rect local = tn->LocalRect();
    float height = float(t->fontSize) * 1.2f;
    // Used when there are no glyphs to measure: the caret goes where the alignment would start the
    // text.
    float x = local.x + local.w * LayoutGroup::AlignmentFactor(t->alignment, 0), y = local.y + local.h / 2;
    const auto& quads = t->GlyphQuads();
    // The caret sits after the character before it (UTF-16 index of the display text).
    std::size_t unit = 0;
    for (int i = 0; i < caret_ && i < int(codepoints_.size()); ++i)
        unit += contentType == ContentType::Password ? 1 : std::size_t(Utf8::Utf16Units(codepoints_[std::size_t(i)]));
    if (!quads.empty() && unit > 0 && unit <= quads.size()) {
        // Corners 1 and 2 are the glyph's right edge; 0 and 3, used below for a caret at the
        // start, are its left edge.
        const GlyphQuad& q = quads[unit - 1];
        x = q.v[1].x;
        y = (q.v[1].y + q.v[2].y) / 2;
        height = std::fabs(q.v[1].y - q.v[2].y);
    } else if (!quads.empty() && unit == 0) {
        x = quads[0].v[0].x;
        y = (quads[0].v[0].y + quads[0].v[3].y) / 2;
        height = std::fabs(quads[0].v[0].y - quads[0].v[3].y);
    }

    // Text longer than the field slides sideways so the caret stays in view while editing.
    float scroll = 0;
    if (focused_) {
        float right = local.x + local.w - caretWidth;
        // Starts from the last offset so the view moves only when the caret would leave it. With a
        // field from 0 to 200 and a caret 4 wide, x = 250 scrolls by 54; going back to x = 100
        // keeps 54, and x = 30 reduces it to 30.
        scroll = std::max(0.f, std::max(scroll_, 0.f));
        if (x - scroll > right) scroll = x - right;
        if (x - scroll < local.x) scroll = std::max(0.f, x - local.x);
    }
    scroll_ = scroll;
    tn->Rect().anchoredPosition.x = textBaseX_ - scroll;

    if (!caretNode) return;
    // Blinks: on for half a second, off for half a second, from the last caret move.
    bool on = focused_ && std::fmod(Time::time() - focusTime_, 1.0) < 0.5;
    caretNode->SetActive(on);
    if (!on) return;
    if (auto* img = caretNode->GetComponent<Image>()) img->color = caretColor;
    RectTransform& r = caretNode->Rect();
    // The glyph coordinates are relative to the text node's pivot, so the caret is anchored there.
    r.anchorMin = r.anchorMax = tn->Rect().pivot;
    r.pivot = {0.5f, 0.5f};
    r.sizeDelta = {caretWidth, height};
    r.anchoredPosition = {x, y};
}

// [SECTION] setup

Text* InputField::TextComponent() const {
    Node* n = RefOrNull("textComponent");
    if (!n && GetNode()) n = GetNode()->FindOrNull("Text");
    return n ? n->GetComponent<Text>() : nullptr;
}

Node* InputField::Placeholder() const {
    Node* n = RefOrNull("placeholder");
    if (!n && GetNode()) n = GetNode()->FindOrNull("Placeholder");
    return n;
}

void InputField::Configure(const JsonValue& props) {
    Selectable::Configure(props);
    std::string type = JsonString(props, "contentType");
    if (type == "Standard") contentType = ContentType::Standard;
    else if (type == "Password") contentType = ContentType::Password;
    else if (type == "IntegerNumber") contentType = ContentType::IntegerNumber;
    else if (type == "Alphanumeric") contentType = ContentType::Alphanumeric;
    characterLimit = std::max(0, JsonInt(props, "characterLimit", characterLimit));
    caretColor = JsonColor(props, "caretColor", caretColor);
    caretWidth = JsonFloat(props, "caretWidth", caretWidth);
    // Read after the content type and limit, so the initial text is filtered by the new rules.
    if (props.contains("text")) SetTextWithoutNotify(JsonString(props, "text"));
}

void InputField::OnCreate() {
    // One line that slides with the caret: never wrapped, shrunk or cut with an ellipsis.
    if (Text* t = TextComponent()) {
        t->richText = false;
        t->horizontalOverflow = HorizontalWrap::Overflow;
        t->minFontSize = 0;
    }
    // Long text and the caret stay inside the field.
    EnsureViewportMask(GetNode());
    Refresh();
}

void InputField::OnDisable() {
    Selectable::OnDisable();
    // Ends a running edit, so disabling a focused field still fires onEndEdit.
    DeactivateInputField();
    if (Node* c = caretNode_.Get()) c->SetActive(false);
}

ENGINE_REGISTER_COMPONENT(InputField)

} // namespace engine
