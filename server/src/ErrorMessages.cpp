#include "ErrorMessages.h"

#include <string>

namespace train {

namespace {

struct ErrorTextEntry {
    ErrorCode code;
    std::string_view chinese;
    std::string_view english;
};

constexpr ErrorTextEntry ERROR_TEXTS[] = {
    {ErrorCode::MalformedJson, "請求格式錯誤。", "The request is not valid JSON."},
    {ErrorCode::InvalidField, "請求資料有誤", "The request has an invalid field"},
    {ErrorCode::BodyTooLarge, "請求資料過大。", "The request is too large."},
    {ErrorCode::UnknownPath, "找不到此功能。", "No such service."},
    {ErrorCode::MethodNotAllowed, "請求方式錯誤。", "This service only accepts POST."},
    {ErrorCode::MalformedRequest, "請求格式錯誤。", "The request is not valid HTTP."},
    {ErrorCode::TooManyRequests, "請求過於頻繁，請稍後再試。", "Too many requests. Please try again later."},
    {ErrorCode::NotSignedIn, "登入已失效，請重新登入。", "Your sign-in has expired. Please sign in again."},
    {ErrorCode::InvalidAccount, "帳號須為 3 到 32 個英文字母、數字或 _ . @ - 符號。",
     "An account is 3 to 32 letters, digits or the signs _ . @ -."},
    {ErrorCode::AccountTaken, "此帳號已被使用。", "This account is already taken."},
    {ErrorCode::UnknownAccount, "查無此帳號。", "No such account."},
    {ErrorCode::WrongPassword, "密碼錯誤。", "Wrong password."},
    {ErrorCode::InvalidPassword, "密碼須為 4 到 128 個字元。", "A password is 4 to 128 characters."},
    {ErrorCode::PasswordsDiffer, "兩次輸入的密碼不一致。", "The two passwords differ."},
    {ErrorCode::InvalidProfile, "性別、出生年或教育程度有誤。", "Sex, birth year or education is not valid."},
    {ErrorCode::InvalidRefreshToken, "驗證資料已失效，請重新登入後再試。",
     "Your sign-in could not be verified. Please sign in again and retry."},
    {ErrorCode::TooManyAttempts, "嘗試次數過多，請稍候再試。",
     "Too many attempts. Please wait a moment and try again."},
    {ErrorCode::UnknownGame, "查無此遊戲。", "No such game."},
    {ErrorCode::ImpossibleHistory, "遊戲紀錄有誤", "The game's record is not valid"},
    {ErrorCode::NeedUpgrade, "請更新至最新版本。", "Please update the app to the latest version."},
    {ErrorCode::ServerFailure, "伺服器忙碌中，請稍後再試。", "The server is busy. Please try again later."},
    {ErrorCode::ServerBusy, "伺服器忙碌中，請稍後再試。", "The server is busy. Please try again later."},
};

} // namespace

std::string_view ErrorText(ErrorCode code, Language language) {
    for (const auto& entry : ERROR_TEXTS) {
        if (entry.code == code) return language == Language::English ? entry.english : entry.chinese;
    }
    return language == Language::English ? "Unknown error." : "未知的錯誤。";
}

Json ErrorEnvelope(ErrorCode code, Language language, std::string_view detail) {
    std::string text(ErrorText(code, language));
    if (!detail.empty()) {
        text += language == Language::English ? ": " : "：";
        text += detail;
        text += language == Language::English ? "." : "。";
    }
    Json envelope = Json::object();
    envelope["errcode"] = static_cast<int>(code);
    envelope["msg"] = text;
    return envelope;
}

} // namespace train
