#pragma once
// A language of the localization service. Its name is also the name of the asset folder
// "Localization/<Name>/" that holds its files. Two infos with the same name are the same language.
#include <string>

class LanguageInfo {
public:
    LanguageInfo() = default;
    explicit LanguageInfo(std::string name) : Name(std::move(name)) {}

    /// The language named "English" (the service's fallback when the configuration names none).
    static const LanguageInfo& English();

    /// "LanguageInfo(<Name>)", for log lines.
    std::string ToString() const { return "LanguageInfo(" + Name + ")"; }

    bool operator==(const LanguageInfo& other) const { return Name == other.Name; }

    std::string Name;
};
