#pragma once
// The app's XML string table: the texts of one language, looked up by name.
//
// Document: a root element with one child per language ("Chinese", "English"); each language
// holds one element per text, its "name" attribute the key and its inner text the text:
//
//   <lang><Chinese><string name="timeout">連線逾時</string> ...</Chinese><English>...</English></lang>
//
// The built-in table is the asset "lang". Loads run on the main thread; getString may be called
// from any thread once the instance exists (the table is guarded by a reader-writer lock).
#include "Scripts/Utils/Singleton.h"

#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>

class Lang : public Singleton<Lang> {
    ENGINE_COMPONENT(Lang)
public:
    /// Loads the texts of `language` from `path`, which is the XML text itself.
    ///
    /// The previous texts are dropped first. A language missing from the document leaves the
    /// table empty (logged; isLoad() keeps its value). A name used twice within the language
    /// stops the load at that element: the texts before it stay and isLoad() is not set. Text
    /// that is not XML is logged and changes nothing. Returns whether the language was loaded.
    bool setLanguage(const std::string& path, const std::string& language);
    /// The same load; kept for callers that hand over XML read from elsewhere.
    bool setLanguageWeb(const std::string& xmlText, const std::string& language);
    /// setLanguageWeb when `web`, else setLanguage.
    bool setLanguage(const std::string& text, const std::string& language, bool web);
    /// Loads `language` from the built-in asset "lang". False (logged) when the asset is missing.
    bool LoadAsset(const std::string& language);

    /// The text of `name` in the current language. A missing name (or no Lang instance) logs
    /// "The specified string does not exist: " + name and returns "". Any thread.
    static std::string getString(std::string_view name);

    /// True once a language has been loaded completely.
    bool isLoad() const;

private:
    std::string Find(std::string_view name, bool& found) const;

    mutable std::shared_mutex lock_;
    std::unordered_map<std::string, std::string> Strings;
    bool IsLoad = false;
};
