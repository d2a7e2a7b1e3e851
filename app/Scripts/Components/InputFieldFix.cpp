#include "Scripts/Components/InputFieldFix.h"

#include "core/Log.h"
#include "ui/InputField.h"

ENGINE_REGISTER_COMPONENT(InputFieldFix)

engine::InputField* InputFieldFix::Input() const {
    engine::Node* node = input_.Get();
    return node ? node->GetComponent<engine::InputField>() : nullptr;
}

void InputFieldFix::OnCreate() {
    isFinishingEditing = true;
    backUpString = " ";
    auto* input = GetNode()->GetComponent<engine::InputField>();
    if (!input) {
        engine::Log::Error("[InputFieldFix] " + GetNode()->Path() + " has no InputField to guard");
        return;
    }
    input_ = engine::NodeRef(GetNode());
    valueToken_ = input->onValueChanged.AddListener([this](const std::string& value) { OnValueChanged(value); });
    endEditToken_ = input->onEndEdit.AddListener([this](const std::string&) { isFinishingEditing = true; });
}

void InputFieldFix::OnValueChanged(const std::string& value) {
    if (settingText_) return;
    if (value.empty() && isFinishingEditing) {
        isFinishingEditing = false;
        if (engine::InputField* input = Input()) {
            // The restored text arrives here again and becomes the backup.
            input->SetText(backUpString);
            return;
        }
    }
    backUpString = value;
}

void InputFieldFix::setText(const std::string& str) {
    backUpString = str;
    engine::InputField* input = Input();
    if (!input) return;
    settingText_ = true;
    input->SetText(str);
    settingText_ = false;
}

void InputFieldFix::OnDestroy() {
    // Only this component's listeners: the screen's own handlers of the field stay.
    if (engine::InputField* input = Input()) {
        input->onValueChanged.RemoveListener(valueToken_);
        input->onEndEdit.RemoveListener(endEditToken_);
    }
}
