#pragma once

#include "Json.h"
#include "Language.h"

#include <string_view>

namespace train {

/// Application error codes sent as "errcode" (always > 0) with HTTP status 200. Codes are part
/// of the wire contract: keep their values when adding new ones.
enum class ErrorCode : int {
    MalformedJson = 1000,    ///< the body is not a JSON object
    InvalidField = 1001,     ///< a field is missing, of the wrong type or out of range
    BodyTooLarge = 1002,     ///< the body exceeds the size limit
    UnknownPath = 1003,      ///< no endpoint at this path (sent with HTTP 404)
    MethodNotAllowed = 1004, ///< an endpoint was called with another method than POST
    TooManyRequests = 1005,  ///< this address sent more of these requests than the rate allows
    MalformedRequest = 1006, ///< not an HTTP request, or its header is too large (HTTP 400 / 431)
    NotSignedIn = 2001,      ///< no valid bearer token for an endpoint that needs one
    InvalidAccount = 2002,   ///< the account name breaks the naming rule
    AccountTaken = 2003,
    UnknownAccount = 2004,
    WrongPassword = 2005,
    InvalidPassword = 2006, ///< too short or too long
    PasswordsDiffer = 2007,
    InvalidProfile = 2008, ///< sex, birth year or education out of range
    InvalidRefreshToken = 2009,
    TooManyAttempts = 2010, ///< sign-ins or registrations wait after a burst (account or address)
    UnknownGame = 3001,
    ImpossibleHistory = 3002, ///< the run's history breaks the game's rules (`msg` names the field)
    NeedUpgrade = 4001,       ///< sent with "need_upgrade" by "enter" (errcode stays below 1)
    ServerFailure = 5000,     ///< storage failure; the request changed nothing
    ServerBusy = 5001,        ///< the password-hashing queue is full; the request changed nothing
};

/// The user-facing sentence for `code` in `language`.
std::string_view ErrorText(ErrorCode code, Language language);

/// {"errcode": code, "msg": text}; `detail`, when given, names the field at fault and is
/// appended to the text.
Json ErrorEnvelope(ErrorCode code, Language language, std::string_view detail = {});

} // namespace train
