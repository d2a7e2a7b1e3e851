#include "AccountEndpoints.h"

#include "FieldReader.h"
#include "NormTable.h"
#include "PushHub.h"
#include "RequestLimits.h"
#include "ServerSettings.h"

#include <cctype>
#include <sstream>

namespace train {

namespace {

constexpr size_t MAX_PASSWORD_BYTES = 512;
constexpr size_t MAX_DEVICE_ID_BYTES = 256;

Json TokenAnswer(ApiCall& call, int64_t userId, int64_t* loginIdOut = nullptr) {
    ApiContext& ctx = call.context;
    std::string access = Credentials::NewToken();
    std::string refresh = Credentials::NewToken();
    int64_t now = ctx.Now();
    int64_t lifetime = int64_t{ctx.settings.tokenDays} * 86400;
    auto login = ctx.store.CreateLogin(userId, Credentials::TokenDigest(access), Credentials::TokenDigest(refresh), now,
                                       now + lifetime);
    if (!login) return call.Error(ErrorCode::ServerFailure);
    if (loginIdOut) *loginIdOut = *login;
    Json answer = Json::object();
    answer["access_token"] = access;
    answer["refresh_token"] = refresh;
    answer["token_type"] = "Bearer";
    answer["expires_in"] = lifetime;
    return answer;
}

/// A birth year as the app sends it: decimal text of a year the user may have been born in.
std::optional<int> ParseBirthYear(const std::string& text, int currentYear) {
    if (text.empty() || text.size() > 4) return std::nullopt;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    }
    int year = std::stoi(text);
    if (year < currentYear - 120 || year > currentYear) return std::nullopt;
    return year;
}

Json Success(bool success) {
    Json answer = Json::object();
    answer["success"] = success;
    return answer;
}

const char* KickText(Language language, bool deleted) {
    if (deleted) return language == Language::English ? "This account has been deleted." : "此帳號已刪除。";
    return language == Language::English ? "Your password was changed. Please sign in again."
                                         : "密碼已變更，請重新登入。";
}

/// Whether a sign-in of `account` from the call's address must wait after recent failures.
bool SignInMustWait(const ApiCall& call, const std::string& account) {
    RequestLimits* limits = call.context.limits;
    if (!limits) return false;
    const int64_t now = call.context.Now();
    return limits->signInAccounts.WaitFor(account, now) > 0 ||
           limits->signInAddresses.WaitFor(call.clientAddress, now) > 0;
}

void CountFailedSignIn(const ApiCall& call, const std::string& account) {
    RequestLimits* limits = call.context.limits;
    if (!limits) return;
    const int64_t now = call.context.Now();
    limits->signInAccounts.Count(account, now);
    limits->signInAddresses.Count(call.clientAddress, now);
}

} // namespace

bool AccountEndpoints::IsValidAccount(const std::string& account) {
    if (account.size() < 3 || account.size() > 32) return false;
    for (unsigned char c : account) {
        if (!(std::isalnum(c) || c == '_' || c == '.' || c == '@' || c == '-')) return false;
    }
    return true;
}

bool AccountEndpoints::IsValidPassword(const std::string& password) {
    if (password.size() > MAX_PASSWORD_BYTES) return false;
    size_t codePoints = 0;
    for (unsigned char c : password) {
        if ((c & 0xC0) != 0x80) ++codePoints;
    }
    return codePoints >= 4 && codePoints <= 128;
}

int AccountEndpoints::CompareVersions(const std::string& a, const std::string& b) {
    std::stringstream left(a), right(b);
    std::string x, y;
    while (true) {
        bool moreLeft = static_cast<bool>(std::getline(left, x, '.'));
        bool moreRight = static_cast<bool>(std::getline(right, y, '.'));
        if (!moreLeft && !moreRight) return 0;
        long lx = moreLeft ? std::strtol(x.c_str(), nullptr, 10) : 0;
        long ly = moreRight ? std::strtol(y.c_str(), nullptr, 10) : 0;
        if (lx != ly) return lx < ly ? -1 : 1;
    }
}

Json AccountEndpoints::Register(ApiCall& call) {
    ApiContext& ctx = call.context;
    FieldReader reader(call.body);
    auto account = reader.String("account", 64);
    auto password = reader.String("password", MAX_PASSWORD_BYTES);
    auto sex = reader.Int("sex", 0, 2);
    auto birth = reader.String("birth", 16);
    auto education = reader.Int("education", 0, 6);
    if (reader.Failed()) return call.Error(ErrorCode::InvalidField, reader.BadField());
    if (!IsValidAccount(*account)) return call.Error(ErrorCode::InvalidAccount);
    if (!IsValidPassword(*password)) return call.Error(ErrorCode::InvalidPassword);
    auto birthYear = ParseBirthYear(*birth, ctx.CurrentYear());
    if (!birthYear) return call.Error(ErrorCode::InvalidProfile);
    if (ctx.limits) {
        if (ctx.limits->registrations.WaitFor(call.clientAddress, ctx.Now()) > 0) {
            return call.Error(ErrorCode::TooManyAttempts);
        }
        ctx.limits->registrations.Count(call.clientAddress, ctx.Now());
    }

    auto existing = ctx.store.FindAccount(*account);
    if (!existing) return call.Error(ErrorCode::ServerFailure);
    if (*existing) return call.Error(ErrorCode::AccountTaken);
    auto hash = ctx.credentials.HashPassword(*password);
    if (!hash) return call.Error(ErrorCode::ServerFailure);
    UserProfile profile{static_cast<int>(*sex), *birthYear, static_cast<int>(*education)};
    auto created = ctx.store.CreateUser(*account, *hash, profile, ctx.Now());
    if (!created) return call.Error(ErrorCode::ServerFailure);
    if (!*created) return call.Error(ErrorCode::AccountTaken); // taken meanwhile
    return TokenAnswer(call, **created);
}

Json AccountEndpoints::Login(ApiCall& call) {
    ApiContext& ctx = call.context;
    FieldReader reader(call.body);
    auto account = reader.String("account", 64);
    auto password = reader.String("password", MAX_PASSWORD_BYTES);
    if (reader.Failed()) return call.Error(ErrorCode::InvalidField, reader.BadField());
    // After a burst of failures the password is not even looked at until the delay has passed.
    if (SignInMustWait(call, *account)) return call.Error(ErrorCode::TooManyAttempts);
    auto found = ctx.store.FindAccount(*account);
    if (!found) return call.Error(ErrorCode::ServerFailure);
    if (!*found) {
        CountFailedSignIn(call, *account);
        return call.Error(ErrorCode::UnknownAccount);
    }
    if (!Credentials::VerifyPassword(*password, (*found)->passwordHash)) {
        CountFailedSignIn(call, *account);
        return call.Error(ErrorCode::WrongPassword);
    }
    if (ctx.limits) ctx.limits->signInAccounts.Clear(*account);
    int64_t loginId = 0;
    Json answer = TokenAnswer(call, (*found)->userId, &loginId);
    if (ctx.pushes && loginId != 0) {
        if (ctx.settings.kickOtherDevices) {
            ctx.pushes->PushToUser((*found)->userId, PushHub::KICK,
                                   call.language == Language::English
                                       ? "Your account has signed in on another device; this app closes now."
                                       : "您的帳號已在其他裝置登入，此裝置將關閉 App。",
                                   loginId);
        } else {
            ctx.pushes->PushToUser((*found)->userId, PushHub::MESSAGE,
                                   call.language == Language::English
                                       ? "Your account has just signed in on another device."
                                       : "您的帳號剛剛在其他裝置登入。",
                                   loginId);
        }
    }
    return answer;
}

Json AccountEndpoints::Check(ApiCall& call) {
    FieldReader reader(call.body);
    auto account = reader.String("account", 64);
    if (reader.Failed()) return call.Error(ErrorCode::InvalidField, reader.BadField());
    if (!IsValidAccount(*account)) return call.Error(ErrorCode::InvalidAccount);
    auto found = call.context.store.FindAccount(*account);
    if (!found) return call.Error(ErrorCode::ServerFailure);
    if (*found) return call.Error(ErrorCode::AccountTaken);
    return Json::object();
}

Json AccountEndpoints::ResetPassword(ApiCall& call) {
    ApiContext& ctx = call.context;
    FieldReader reader(call.body);
    auto password = reader.String("password", MAX_PASSWORD_BYTES);
    auto password2 = reader.String("password2", MAX_PASSWORD_BYTES);
    const bool signedInForm = reader.Has("refresh_token");
    std::optional<std::string> refresh, account, deviceId;
    if (signedInForm) {
        refresh = reader.String("refresh_token", 256);
    } else {
        account = reader.String("account", 64);
        deviceId = reader.String("device_id", MAX_DEVICE_ID_BYTES);
    }
    if (reader.Failed()) return call.Error(ErrorCode::InvalidField, reader.BadField());
    if (*password != *password2) return call.Error(ErrorCode::PasswordsDiffer);
    if (!IsValidPassword(*password)) return call.Error(ErrorCode::InvalidPassword);

    int64_t userId = 0;
    int64_t keepLogin = 0;
    if (signedInForm) {
        auto user = call.Authenticate();
        if (!user) return call.Error(ErrorCode::ServerFailure);
        if (!*user) return call.Error(ErrorCode::NotSignedIn);
        auto matches = ctx.store.LoginHasRefresh((*user)->loginId, Credentials::TokenDigest(*refresh));
        if (!matches) return call.Error(ErrorCode::ServerFailure);
        if (!*matches) return call.Error(ErrorCode::InvalidRefreshToken);
        userId = (*user)->userId;
        keepLogin = (*user)->loginId;
    } else {
        // Signed out, the only proof is a device this account has entered from; an unknown
        // account answers like an unbound device, so the answer does not reveal accounts.
        // Guessing devices is throttled like guessing passwords.
        if (SignInMustWait(call, *account)) return call.Error(ErrorCode::TooManyAttempts);
        auto found = ctx.store.FindAccount(*account);
        if (!found) return call.Error(ErrorCode::ServerFailure);
        auto bound = *found ? ctx.store.HasDevice((*found)->userId, *deviceId) : Result<bool>(false);
        if (!bound) return call.Error(ErrorCode::ServerFailure);
        if (!*bound) {
            CountFailedSignIn(call, *account);
            return Success(false);
        }
        userId = (*found)->userId;
    }
    auto hash = ctx.credentials.HashPassword(*password);
    if (!hash) return call.Error(ErrorCode::ServerFailure);
    auto ended = ctx.store.OtherLogins(userId, keepLogin);
    if (!ctx.store.SetPassword(userId, *hash, keepLogin)) return call.Error(ErrorCode::ServerFailure);
    if (ctx.pushes && ended) ctx.pushes->PushToLogins(*ended, PushHub::KICK, KickText(call.language, false));
    return Success(true);
}

Json AccountEndpoints::ResetInfo(ApiCall& call) {
    ApiContext& ctx = call.context;
    FieldReader reader(call.body);
    auto birth = reader.String("birth", 16);
    auto education = reader.Int("education", 0, 6);
    if (reader.Failed()) return call.Error(ErrorCode::InvalidField, reader.BadField());
    auto birthYear = ParseBirthYear(*birth, ctx.CurrentYear());
    if (!birthYear) return call.Error(ErrorCode::InvalidProfile);
    const std::string& band = ctx.norms.BandForAge(ctx.CurrentYear() - *birthYear).key;
    if (!ctx.store.UpdateProfile(call.user->userId, *birthYear, static_cast<int>(*education), band, ctx.Now())) {
        return call.Error(ErrorCode::ServerFailure);
    }
    return Success(true);
}

Json AccountEndpoints::Enter(ApiCall& call) {
    ApiContext& ctx = call.context;
    FieldReader reader(call.body);
    auto os = reader.Int("os", 0, 1000);
    auto osVersion = reader.String("os_version", 256);
    auto version = reader.String("version", 64);
    auto deviceId = reader.String("device_id", MAX_DEVICE_ID_BYTES);
    if (reader.Failed()) return call.Error(ErrorCode::InvalidField, reader.BadField());
    if (deviceId->empty()) return call.Error(ErrorCode::InvalidField, "device_id");
    const SignedIn& user = *call.user;
    int64_t now = ctx.Now();
    if (!ctx.store.RecordDevice(user.userId, *deviceId, static_cast<int>(*os), *osVersion, *version, now) ||
        !ctx.store.ExtendLogin(user.loginId, now + int64_t{ctx.settings.tokenDays} * 86400)) {
        return call.Error(ErrorCode::ServerFailure);
    }
    Json answer = Json::object();
    if (!ctx.settings.minAppVersion.empty() && CompareVersions(*version, ctx.settings.minAppVersion) < 0) {
        answer["need_upgrade"] = true;
        answer["msg"] = std::string(ErrorText(ErrorCode::NeedUpgrade, call.language));
        return answer;
    }
    answer["analyze"] = user.analyze;
    int64_t checkAfter = int64_t{ctx.settings.profileCheckDays} * 86400;
    if (ctx.settings.profileCheckDays > 0 && now - user.infoConfirmedAt >= checkAfter) {
        Json info = Json::object();
        info["birth"] = std::to_string(user.profile.birthYear);
        info["education"] = user.profile.education;
        answer["need_info"] = info;
    }
    return answer;
}

Json AccountEndpoints::Logout(ApiCall& call) {
    if (!call.context.store.DeleteLogin(call.user->loginId)) return call.Error(ErrorCode::ServerFailure);
    return Json::object();
}

Json AccountEndpoints::Delete(ApiCall& call) {
    ApiContext& ctx = call.context;
    if (!ctx.store.DeleteUser(call.user->userId)) return call.Error(ErrorCode::ServerFailure);
    if (ctx.pushes) {
        ctx.pushes->PushToUser(call.user->userId, PushHub::KICK, KickText(call.language, true), call.user->loginId);
    }
    return Json::object();
}

} // namespace train
