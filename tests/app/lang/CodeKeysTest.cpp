// Every key the app's code looks up by a literal, Lang::getString("key"), exists in both
// languages of the built-in string table.
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

/// (key, "file:line") for every Lang::getString("...") literal in `source`.
std::multimap<std::string, std::string> LiteralKeys(const std::string& source, const std::string& file) {
    // The closing parenthesis must follow the literal directly, so a key built with + is passed
    // over instead of being reported as a partial key. Whitespace is allowed around the :: and the
    // parentheses, and an escaped quote does not end the literal.
    static const std::regex call(R"(Lang\s*::\s*getString\s*\(\s*"((?:[^"\\]|\\.)*)\"\s*\))");
    std::multimap<std::string, std::string> keys;
    for (auto it = std::sregex_iterator(source.begin(), source.end(), call); it != std::sregex_iterator(); ++it) {
        // Counts the newlines before the match, so a call on the first line gives 1 and a call
        // after one newline gives 2.
        const auto line = 1 + std::count(source.begin(), source.begin() + it->position(), '\n');
        keys.emplace((*it)[1].str(), file + ":" + std::to_string(line));
    }
    return keys;
}

// A language element that is absent yields an empty set, because pugixml's null nodes have no
// children; every looked-up key then shows up as missing in that language.
std::set<std::string> TableKeys(const pugi::xml_document& document, const char* language) {
    std::set<std::string> keys;
    for (pugi::xml_node entry : document.document_element().child(language).children())
        if (entry.type() == pugi::node_element) keys.insert(entry.attribute("name").value());
    return keys;
}

TEST(CodeKeys, TheScannerFindsLiteralLookupsAndSkipsBuiltKeys) {
    const std::string source = "auto a = Lang::getString(\"no_network\");\n"
                               "auto b = Lang :: getString( \"enter_hi\" );\n"
                               "auto c = Lang::getString(\"game_name_\" + std::to_string(n));\n"
                               "auto d = Other::getString(\"not_ours\");\n";
    // Both spacing styles are found, while the concatenated key and the call on another class are
    // left out.
    const auto keys = LiteralKeys(source, "x.cpp");
    std::multimap<std::string, std::string> expected = {{"no_network", "x.cpp:1"}, {"enter_hi", "x.cpp:2"}};
    EXPECT_EQ(keys, expected);
}

TEST(CodeKeys, EveryLiteralKeyInTheAppExistsInBothLanguages) {
    pugi::xml_document document;
    const fs::path assets = TRAIN_SOURCE_ASSETS;
    ASSERT_TRUE(document.load_file((assets / "lang.xml").c_str()));
    const std::map<std::string, std::set<std::string>> tables = {{"Chinese", TableKeys(document, "Chinese")},
                                                                 {"English", TableKeys(document, "English")}};

    // The sources are expected in a directory named app beside the assets directory. The check
    // below stops the test first, since the recursive iterator would throw on a path that does not
    // exist.
    const fs::path app = assets.parent_path() / "app";
    ASSERT_TRUE(fs::is_directory(app)) << app;
    for (const auto& entry : fs::recursive_directory_iterator(app)) {
        const std::string extension = entry.path().extension().string();
        // The regular-file test also keeps out a directory whose name happens to end in .h or
        // .cpp.
        if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h")) continue;
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        for (const auto& [key, where] : LiteralKeys(text.str(), fs::relative(entry.path(), app).string()))
            for (const auto& [language, keys] : tables)
                EXPECT_TRUE(keys.contains(key)) << where << " looks up \"" << key << "\", missing in " << language;
    }
}

} // namespace
