#pragma once
// A choice among text options. The caption Text ("captionText" ref, else the child "Label") shows
// the selected option. A click opens a list of the options below the dropdown (above it when
// there is no room below), drawn over its whole tree, scrolling when long; tapping an option
// selects it, tapping outside closes the list.
//
// value: the selected index. SetValue clamps it to the options and fires onValueChanged only on
// a change; ClearOptions resets it to 0 without an event.
//
// Scene props: those of Selectable, "options" (strings), "value", "itemHeight" (canvas units;
// default the dropdown's height), "maxVisibleItems", "listColor", "itemColor", "selectedColor",
// "textColor", "outlineColor"; refs: "captionText".
#include "ui/Selectable.h"
#include "ui/Signal.h"

#include <string>
#include <vector>

namespace engine {

class Text;

class Dropdown : public Selectable {
    ENGINE_COMPONENT(Dropdown)
public:
    Signal<int> onValueChanged;
    float itemHeight = 0;
    int maxVisibleItems = 6;
    Color listColor = Color::White();
    Color itemColor = Color::White();
    Color selectedColor = Color::Bytes(222, 232, 255);
    Color textColor = Color::Bytes(51, 51, 51);
    Color outlineColor = Color::Bytes(205, 212, 226);

    const std::vector<std::string>& Options() const { return options_; }
    void AddOptions(const std::vector<std::string>& options);
    void AddOption(std::string option);
    void ClearOptions();

    int Value() const { return value_; }
    void SetValue(int value);
    void SetValueWithoutNotify(int value);
    /// The selected option's text ("" without options).
    std::string SelectedText() const;
    /// Writes the selected text into the caption.
    void RefreshShownValue();

    void Show();
    void Hide();
    bool IsExpanded() const;

    void OnPointerClick(const PointerEventData& e) override;
    void Configure(const JsonValue& props) override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    Text* Caption() const;
    void Choose(int index);
    std::vector<std::string> options_;
    int value_ = 0;
    NodeRef list_, blocker_;
};

} // namespace engine
