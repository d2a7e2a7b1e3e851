#include "Language.h"

#include <cctype>

namespace train {

Language ParseAcceptLanguage(std::string_view header) {
    size_t start = 0;
    while (start < header.size() && std::isspace(static_cast<unsigned char>(header[start]))) ++start;
    std::string_view first = header.substr(start, 2);
    if (first.size() == 2 && std::tolower(static_cast<unsigned char>(first[0])) == 'e' &&
        std::tolower(static_cast<unsigned char>(first[1])) == 'n') {
        return Language::English;
    }
    return Language::Chinese;
}

std::string_view LanguageTag(Language language) { return language == Language::English ? "en" : "zh-TW"; }

} // namespace train
