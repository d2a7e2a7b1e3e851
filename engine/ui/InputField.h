#pragma once
// A one-line text entry. A press on it starts editing (keyboard text input in the window, a
// blinking caret); typing inserts at the caret, Backspace/Delete/Left/Right/Home/End edit, Return
// or a press elsewhere ends editing and fires onEndEdit(text).
//
// Every change of the text (typing or SetText) that leaves it different fires
// onValueChanged(text). Content types: Standard (any character but line breaks), Password (shown
// as '*'), IntegerNumber (digits with an optional leading '-'), Alphanumeric (ASCII letters and
// digits). characterLimit (> 0) caps the length in characters; SetText applies both rules too.
// Typing that the limit stops fires onLimitReached and shows, for LIMIT_NOTE_SECONDS, a note
// "N/N" at the field's right end in the warning colour, so no character is dropped silently.
// The text child shows the text (rich-text tags off); the placeholder child shows while the text
// is empty. The field clips its children to its rect (a RectMask is added when it has none), and
// text longer than the field slides sideways while editing to keep the caret in view.
//
// Scene props: those of Selectable, "text", "contentType" ("Standard" | "Password" |
// "IntegerNumber" | "Alphanumeric"), "characterLimit", "caretColor", "caretWidth"; refs:
// "textComponent" (default child "Text"), "placeholder" (default child "Placeholder").
#include "ui/Selectable.h"
#include "ui/Signal.h"

#include <string>

namespace engine {

class Text;

class InputField : public Selectable, public SelectHandler {
    ENGINE_COMPONENT(InputField)
public:
    enum class ContentType { Standard, Password, IntegerNumber, Alphanumeric };

    Signal<const std::string&> onValueChanged;
    Signal<const std::string&> onEndEdit;
    /// Typed characters were dropped because the text is at characterLimit.
    Signal<> onLimitReached;
    static constexpr double LIMIT_NOTE_SECONDS = 2.0;
    ContentType contentType = ContentType::Standard;
    int characterLimit = 0;
    Color caretColor = Color::Bytes(50, 50, 50);
    float caretWidth = 4;

    const std::string& GetText() const { return text_; }
    /// Sets the text (filtered by the content type and limit); fires onValueChanged on a change.
    void SetText(std::string_view text);
    void SetTextWithoutNotify(std::string_view text);
    /// Removes the listeners of both events.
    void RemoveAllListeners();

    bool IsFocused() const { return focused_; }
    /// Starts editing (selects the field); the caret goes to the end.
    void ActivateInputField();
    /// Ends editing, firing onEndEdit.
    void DeactivateInputField();
    /// Caret position in characters from the start.
    int CaretPosition() const { return caret_; }
    void SetCaretPosition(int position);
    /// What the text child shows ('*' per character for passwords).
    std::string DisplayText() const;
    /// The "N/N" note shown after the limit stopped typing; nullptr until then.
    Text* LimitNote() const;

    void OnSelect() override;
    void OnDeselect() override;
    void Configure(const JsonValue& props) override;
    void OnCreate() override;
    void OnDisable() override;
    void Update() override;
    void LateUpdate() override;

private:
    Text* TextComponent() const;
    Node* Placeholder() const;
    /// `cps` filtered for insertion at `at` into the current code points (and cut at the
    /// character limit when `limited`).
    std::u32string Filter(const std::u32string& current, std::size_t at, const std::u32string& cps,
                          bool limited = true) const;
    void Replace(std::u32string cps, bool notify);
    void Refresh();
    void PlaceCaret();
    void ShowLimitNote();

    std::string text_;
    std::u32string codepoints_;
    int caret_ = 0;
    bool focused_ = false;
    double focusTime_ = 0;
    NodeRef caretNode_;
    NodeRef limitNode_;
    double limitTime_ = -1;
    float textBaseX_ = 0;
    bool hasTextBase_ = false;
    float scroll_ = 0;
};

} // namespace engine
