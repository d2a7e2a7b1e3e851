#pragma once
// The password screen "ResetPassword", loaded on top: from the launch screen's "Button_Forget"
// for a user who is not signed in, from the menu for one who is.
//
// Signed in (an access token is held when the screen opens), the account field and the
// description are hidden and the request proves the user with the stored refresh token (and the
// Authorization header). Signed out, it names the account and this device's identifier: the
// server only resets the password of an account that has signed in on this device.
//
// Element paths under the node this component sits on (fitted to the safe area): "Button_Back",
// "Text_Desc", "Panel/Panel_Account/InputField", "Panel/Panel_Password/InputField",
// "Panel/Panel_Password_2/InputField", "Panel/Button_Reset". A success closes the screen after
// its message; the stored tokens stay. Any failure keeps the screen open with what was typed.
// Passwords go only into the request body. Main thread only.
#include "Scripts/ScreenCloser.h"
#include "core/Component.h"
#include "core/Json.h"

#include <memory>
#include <string>
#include <string_view>

namespace engine {
class InputField;
}

class ResetPasswordPanel : public engine::Component {
    ENGINE_COMPONENT(ResetPasswordPanel)
public:
    /// Shortest new password, in characters.
    static constexpr int MIN_PASSWORD_LENGTH = 4;

    /// The string-table key of the first failing check, "" when all pass: (signed out only) empty
    /// account "input_account"; empty new password "input_password_new"; empty repetition
    /// "input_password_new_2"; the two differ "input_password_error"; shorter than
    /// MIN_PASSWORD_LENGTH characters "input_password_len".
    static std::string Check(bool isLogin, std::string_view account, std::string_view password,
                             std::string_view password2);
    /// The "account/reset-password" body: with the refresh token when signed in, else with the
    /// account and the device identifier.
    static engine::JsonValue Body(bool isLogin, const std::string& account, const std::string& password,
                                  const std::string& password2);

    /// An access token was held when the screen opened.
    bool isLogin = false;

    void OnStart() override;
    void OnDestroy() override;

private:
    void OnResetPressed();
    void OnAnswer(const engine::JsonValue& result);

    engine::InputField* accountInput = nullptr;
    engine::InputField* passwordInput = nullptr;
    engine::InputField* password2Input = nullptr;
    /// A request is on its way (the screen raises no loading overlay for it).
    bool requesting_ = false;
    ScreenCloser closer_;
    std::shared_ptr<ResetPasswordPanel*> self_;
};
