#pragma once
// Guards an input field (on the same node) against the on-screen keyboard clearing its text as
// it closes: an empty value arriving while editing has just finished puts the previous text back,
// once; emptying the field again afterwards keeps it empty. Main thread only.
#include "core/Component.h"

#include <string>

namespace engine {
class InputField;
}

class InputFieldFix : public engine::Component {
    ENGINE_COMPONENT(InputFieldFix)
public:
    /// The text put back when the keyboard empties the field.
    std::string backUpString;
    bool isFinishingEditing = false;

    /// Sets the field's text (an empty text too) and remembers it as the backup.
    void setText(const std::string& str);
    engine::InputField* Input() const;

    void OnCreate() override;
    void OnDestroy() override;

private:
    void OnValueChanged(const std::string& value);

    engine::NodeRef input_;
    int valueToken_ = 0;
    int endEditToken_ = 0;
    bool settingText_ = false;
};
