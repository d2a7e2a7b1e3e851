#pragma once
// The profile screen "Info": corrects the birth year and education level the server holds.
// Loaded on top of the home screen from its profile check, which hands the profile over in
// infoJSON first.
//
// Element paths under the node this component sits on (fitted to the safe area): "Button_Back",
// "Dropdown_Year", "Dropdown_Education", "Button_Ok". The lists are those of the registration
// (ProfileOptions); the year whose text is the handed-over "birth" and the option of its
// "education" code are selected (the placeholder when there is none). "Button_Ok" sends
// "account/reset-info"; a success closes the screen after its message, any failure keeps it
// open with the chosen values. Main thread only.
#include "Scripts/ScreenCloser.h"
#include "core/Component.h"
#include "core/Json.h"

#include <memory>
#include <string>
#include <vector>

namespace engine {
class Dropdown;
}

class InfoPanel : public engine::Component {
    ENGINE_COMPONENT(InfoPanel)
public:
    /// What the home screen hands over, kept in the running engine's services.
    struct HandOver {
        /// The profile handed over before "Info" is loaded: {"birth": year as text, "education": code}.
        engine::JsonValue infoJSON = engine::JsonValue::object();
    };
    static HandOver& Hand();

    /// The option of `years` (a ProfileOptions::YearList) whose text is the "birth" of `info`;
    /// 0 (the placeholder) when it is missing or not offered.
    static int YearIndex(const std::vector<std::string>& years, const engine::JsonValue& info);
    /// Whether an answer of "account/reset-info" or "account/reset-password" holds "success": true.
    static bool IsSuccess(const engine::JsonValue& result);
    /// The education option of the "education" code of `info`; 0 when it is missing or unknown.
    static int EducationIndex(const engine::JsonValue& info);

    void OnStart() override;
    void OnDestroy() override;

private:
    void OnOkPressed();
    void OnAnswer(const engine::JsonValue& result);

    engine::Dropdown* yearDropdown = nullptr;
    engine::Dropdown* educationDropdown = nullptr;
    ScreenCloser closer_;
    std::shared_ptr<InfoPanel*> self_;
};
