#pragma once

#include <string_view>

namespace train {

/// The two languages the app speaks; answers are localised by the request's Accept-Language.
enum class Language { Chinese, English };

/// "en", "en-US", "en;q=0.9,..." give English; anything else (including no header) Chinese.
Language ParseAcceptLanguage(std::string_view header);

/// The tag used in catalogue files and data versions: "zh-TW" or "en".
std::string_view LanguageTag(Language language);

} // namespace train
