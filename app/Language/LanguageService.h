#pragma once
// The user-interface texts of the current language, read from the built-in JSON files under
// "Localization/<language>/", answered by key from one named file or from all files merged.
//
// Configuration: the text asset "LocalizationConfig" is one JSON object whose values name
// languages; the member with the key "Default" names the language selected at start ("English"
// when there is none). Each file of a language folder is one JSON object of key -> text; files are
// read in name order, and on a key present in several files the merged table keeps the first.
//
// Missing keys and files never fail: lookups return the caller's fallback and log a warning.
// A file that is not a JSON object is skipped with an error; the other files still load.
// Main thread only.
#include "Language/LanguageInfo.h"
#include "scene/Assets.h"

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class Text;
}

class LanguageService {
public:
    using Table = std::map<std::string, std::string, std::less<>>;

    /// The running engine's service, made on first use from its assets folder; it loads the
    /// configuration at once. Needs a running engine.
    static LanguageService& Instance();

    /// A service reading the assets under `assetsRoot`; loads the configuration and the start
    /// language's files (LoadContent).
    explicit LanguageService(std::filesystem::path assetsRoot);

    /// Known languages: English first, then one per configuration entry, in file order.
    const std::vector<LanguageInfo>& Languages() const { return languages_; }
    /// The configuration's language names, in file order.
    const std::vector<std::string>& LanguageNames() const { return languageNames_; }

    const LanguageInfo& Language() const { return language_; }
    /// Makes `language` current and reads its files, discarding the previous tables. A language
    /// that is not among Languages() is logged as an error and used all the same.
    void SetLanguage(const LanguageInfo& language);

    /// Names of the files read for the current language, in reading order.
    const std::vector<std::string>& Files() const { return files_; }
    /// Each file's own table.
    const std::map<std::string, Table, std::less<>>& StringsByFile() const { return stringsByFile_; }
    /// All files merged; the first file read keeps a duplicate key.
    const Table& Strings() const { return strings_; }

    /// The text of `key` in the merged table, or `fallback` (warning logged).
    std::string GetStringByKey(std::string_view key, std::string_view fallback) const;
    /// The text of `key` in the file `groupId`, or `fallback` when the file is not loaded or
    /// lacks the key (warning logged).
    std::string GetFromFile(std::string_view groupId, std::string_view key, std::string_view fallback) const;
    /// Sets `textObject`'s text to the merged text of `key` (fallback: its current text) with
    /// each value put in for "{0}", one pass per value (see FormatPasses). Null is ignored.
    void UpdateText(engine::Text* textObject, std::string_view key, const std::vector<std::string>& values) const;

    /// Reads "LocalizationConfig" again and selects its start language.
    void LoadContent();

    /// One formatting pass per value: "{0}" becomes the value, "{{" and "}}" become single
    /// braces, anything else stays as written. Inserted values are never formatted again, so a
    /// value holding braces shows as typed. No values: `text` unchanged.
    static std::string FormatPasses(std::string_view text, const std::vector<std::string>& values);

private:
    void ReadLanguageFiles();

    engine::Assets assets_;
    std::vector<LanguageInfo> languages_;
    std::vector<std::string> languageNames_;
    LanguageInfo language_;
    std::vector<std::string> files_;
    std::map<std::string, Table, std::less<>> stringsByFile_;
    Table strings_;
};

/// The current language's text of `key`, or `fallback` when the tables lack it.
inline std::string Localized(std::string_view key, std::string_view fallback) {
    return LanguageService::Instance().GetStringByKey(key, fallback);
}
