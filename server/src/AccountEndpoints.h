#pragma once

#include "ApiCall.h"

namespace train {

/// Accounts and sign-in: "register", "login", "account/check", "account/reset-password",
/// "account/reset-info", "enter", "logout", "delete". Each takes the call and returns the
/// answer object (an error envelope on failure).
class AccountEndpoints {
public:
    static Json Register(ApiCall& call);
    static Json Login(ApiCall& call);
    static Json Check(ApiCall& call);
    static Json ResetPassword(ApiCall& call);
    static Json ResetInfo(ApiCall& call);
    static Json Enter(ApiCall& call);
    static Json Logout(ApiCall& call);
    static Json Delete(ApiCall& call);

    /// 3..32 characters of letters, digits and _ . @ -.
    static bool IsValidAccount(const std::string& account);
    /// 4..128 characters (UTF-8 code points).
    static bool IsValidPassword(const std::string& password);
    /// Dotted numeric comparison ("1.10" > "1.9"); a part that is not a number counts as 0.
    static int CompareVersions(const std::string& a, const std::string& b);
};

} // namespace train
