#include "Scripts/ProfileOptions.h"

#include "Language/LanguageService.h"
#include "Scripts/Utils/Lang.h"

namespace {

/// The code of option "education_n".
int CodeOfKeyNumber(int n) { return n == 7 ? 6 : n - 1; }

} // namespace

std::string ProfileOptions::Placeholder() {
    return LanguageService::Instance().GetStringByKey("UILaunch.TextChoose", "請選擇");
}

std::vector<std::string> ProfileOptions::YearList(int currentYear) {
    std::vector<std::string> years;
    years.reserve(OLDEST_AGE - YOUNGEST_AGE + 2);
    years.push_back(Placeholder());
    for (int age = YOUNGEST_AGE; age <= OLDEST_AGE; ++age) years.push_back(std::to_string(currentYear - age));
    return years;
}

std::vector<std::string> ProfileOptions::EducationList() {
    std::vector<std::string> options;
    options.reserve(EDUCATION_ORDER.size() + 1);
    options.push_back(Placeholder());
    for (int n : EDUCATION_ORDER) options.push_back(Lang::getString("education_" + std::to_string(n)));
    return options;
}

std::optional<int> ProfileOptions::EducationCode(int optionIndex) {
    if (optionIndex < 1 || optionIndex > int(EDUCATION_ORDER.size())) return std::nullopt;
    return CodeOfKeyNumber(EDUCATION_ORDER[std::size_t(optionIndex - 1)]);
}

int ProfileOptions::EducationOptionIndex(int code) {
    for (std::size_t i = 0; i < EDUCATION_ORDER.size(); ++i)
        if (CodeOfKeyNumber(EDUCATION_ORDER[i]) == code) return int(i) + 1;
    return 0;
}

std::string ProfileOptions::EducationKey(int code) { return "education_" + std::to_string(code + 1); }
