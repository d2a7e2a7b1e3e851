#pragma once
// The birth-year and education choices of the profile forms (registration, profile check,
// profile screen), and the education codes the server stores.
//
// Years: a placeholder, then Y-3, Y-4, ... Y-103 as decimal text for the current year Y.
// Education: a placeholder, then the string-table texts "education_7", "education_1" ...
// "education_6". Option "education_n" has the code n-1 for n = 1..6 and 6 for "education_7";
// code c is shown as "education_" + (c + 1). Main thread only (texts from the string table and
// the localization service).
#include <array>
#include <optional>
#include <string>
#include <vector>

class ProfileOptions {
public:
    /// The youngest and oldest age offered, in years before the current one.
    static constexpr int YOUNGEST_AGE = 3;
    static constexpr int OLDEST_AGE = 103;
    /// The n of "education_n" for each option after the placeholder, in display order.
    static constexpr std::array<int, 7> EDUCATION_ORDER = {7, 1, 2, 3, 4, 5, 6};

    /// The localized placeholder ("請選擇" in Chinese) that opens both lists.
    static std::string Placeholder();

    /// The placeholder, then currentYear - 3 down to currentYear - 103.
    static std::vector<std::string> YearList(int currentYear);
    /// The placeholder, then the education texts in display order.
    static std::vector<std::string> EducationList();

    /// The education code of the option at `optionIndex`; nullopt for the placeholder or an index
    /// outside the list.
    static std::optional<int> EducationCode(int optionIndex);
    /// The option index of education code `code` (0..6); 0 (the placeholder) for any other value.
    static int EducationOptionIndex(int code);
    /// The string-table key that names code `code`: "education_" + (code + 1).
    static std::string EducationKey(int code);
};
