// Checks the built-in string table assets/lang.xml: the structure the app's Lang loader reads
// (root > language > <string name="key">text</string>) and the keys the screens depend on.

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <array>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

// These are the exact element names under the root; they also serve as keys of the tables map and
// as labels in failure messages.
const char* const LANGUAGES[] = {"Chinese", "English"};

// Help pages per game index; game n + 1 has pages game_help_{n+1}_1 .. _{count}.
constexpr std::array<int, 26> HELP_PAGES = {2, 1, 2, 1, 1, 1, 2, 2, 1, 1, 1, 2, 2,
                                            1, 3, 1, 1, 1, 1, 2, 2, 2, 1, 1, 1, 1};

// What was read for one language. Duplicates and unnamed entries are recorded here instead of
// failing at once, so the shared setup stays free of assertions and a test reports them later.
struct LanguageTable {
    std::map<std::string, std::string> texts;
    std::vector<std::string> duplicates;
    int unnamed = 0;
};

// Parses the asset once for the whole suite and shares the result through static members. The
// tests only inspect it, so their order does not matter, but each one asserts parseResult first
// because the tables stay empty after a failed parse.
class LangAsset : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const std::string path = std::string(TRAIN_SOURCE_ASSETS) + "/lang.xml";
        parseResult = document.load_file(path.c_str());
        // Leaves the tables empty; the reason for the failure is kept in parseResult for the tests
        // to print.
        if (!parseResult) return;
        pugi::xml_node root = document.document_element();
        for (const char* language : LANGUAGES) {
            pugi::xml_node languageNode = root.child(language);
            // Skipping here creates no table, and the structure test reports the absent element by
            // name.
            if (!languageNode) continue;
            LanguageTable& table = tables[language];
            for (pugi::xml_node text : languageNode.children()) {
                // Comments and stray text between the entries are nodes too, and must not be
                // counted as unnamed entries.
                if (text.type() != pugi::node_element) continue;
                pugi::xml_attribute name = text.attribute("name");
                // An absent name and an empty one count alike, since neither can be looked up.
                if (!name || std::string(name.value()).empty()) {
                    ++table.unnamed;
                    continue;
                }
                // emplace does not overwrite, so the first text of a repeated name stays and the
                // name is listed once for each further occurrence.
                if (!table.texts.emplace(name.value(), text.child_value()).second)
                    table.duplicates.push_back(name.value());
            }
        }
    }

    // operator[] adds an empty table for a language that was not read, so callers get a valid
    // reference and their key checks fail normally instead of crashing.
    static const LanguageTable& Table(const char* language) { return tables[language]; }

    static inline pugi::xml_document document;
    static inline pugi::xml_parse_result parseResult;
    static inline std::map<std::string, LanguageTable> tables;
};

// Collects the distinct marks made of digits in braces. Being a set, it ignores order and
// repetition: "{0} of {1}" and "{1}: {0}, {0}" both give {0} and {1}, so a translation may reorder
// its arguments.
std::set<std::string> Placeholders(const std::string& text) {
    static const std::regex placeholder(R"(\{\d+\})");
    std::set<std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), placeholder); it != std::sregex_iterator(); ++it)
        found.insert(it->str());
    return found;
}

// An empty string counts as blank too, because the search then finds nothing and returns npos.
bool IsBlank(const std::string& text) { return text.find_first_not_of(" \t\r\n") == std::string::npos; }

TEST_F(LangAsset, ParsesAndHasBothLanguagesWithUniqueNamedEntries) {
    ASSERT_TRUE(parseResult) << parseResult.description() << " at offset " << parseResult.offset;
    for (const char* language : LANGUAGES) {
        SCOPED_TRACE(language);
        ASSERT_TRUE(document.document_element().child(language)) << "language element missing";
        const LanguageTable& table = Table(language);
        EXPECT_FALSE(table.texts.empty());
        EXPECT_EQ(table.unnamed, 0) << "entries without a name attribute";
        // A duplicate name stops the app's load halfway, leaving later keys missing.
        EXPECT_TRUE(table.duplicates.empty()) << "duplicate key: " << table.duplicates.front();
    }
}

// Compares in both directions, so a key added to just one language fails whichever language it is,
// and the message names the side that has it.
TEST_F(LangAsset, BothLanguagesHaveTheSameKeysAndNoEmptyText) {
    ASSERT_TRUE(parseResult);
    const auto& chinese = Table("Chinese").texts;
    const auto& english = Table("English").texts;
    for (const auto& [key, text] : chinese) {
        EXPECT_TRUE(english.contains(key)) << "only in Chinese: " << key;
        EXPECT_FALSE(IsBlank(text)) << "empty Chinese text: " << key;
    }
    for (const auto& [key, text] : english) {
        EXPECT_TRUE(chinese.contains(key)) << "only in English: " << key;
        EXPECT_FALSE(IsBlank(text)) << "empty English text: " << key;
    }
}

TEST_F(LangAsset, PlaceholdersAgreeBetweenLanguages) {
    ASSERT_TRUE(parseResult);
    const auto& english = Table("English").texts;
    for (const auto& [key, text] : Table("Chinese").texts) {
        auto other = english.find(key);
        // A key without a counterpart is already reported by the test that compares the key sets,
        // so it is not reported twice.
        if (other == english.end()) continue;
        EXPECT_EQ(Placeholders(text), Placeholders(other->second)) << key;
    }
    // Agreement alone would let both languages lose the mark together, so this text is also
    // checked for {0} by itself.
    for (const char* language : LANGUAGES) {
        auto notification = Table(language).texts.find("notification");
        ASSERT_NE(notification, Table(language).texts.end()) << language;
        EXPECT_TRUE(Placeholders(notification->second).contains("{0}")) << language << " notification needs {0}";
    }
}

// Ties HELP_PAGES to the table from both sides. For index 14 the count is 3, so game_help_15_1 to
// game_help_15_3 must exist and game_help_15_4 must not. When a game gains or loses a page, the
// array and both languages have to change together.
TEST_F(LangAsset, EveryHelpPageOfEveryGameExistsAndNoneBeyond) {
    ASSERT_TRUE(parseResult);
    for (const char* language : LANGUAGES) {
        SCOPED_TRACE(language);
        const auto& texts = Table(language).texts;
        for (size_t index = 0; index < HELP_PAGES.size(); ++index) {
            const std::string prefix = "game_help_" + std::to_string(index + 1) + "_";
            for (int page = 1; page <= HELP_PAGES[index]; ++page)
                EXPECT_TRUE(texts.contains(prefix + std::to_string(page))) << "missing " << prefix << page;
            // A page past the count would never be shown: its game's page count and text disagree.
            EXPECT_FALSE(texts.contains(prefix + std::to_string(HELP_PAGES[index] + 1)))
                << "extra page " << prefix << HELP_PAGES[index] + 1;
        }
    }
}

// Lists keys by hand, including numbered families that a search for literal lookups cannot see
// when the number is appended at run time. A new member of a family needs its upper bound raised
// here.
TEST_F(LangAsset, NamedKeysOfScreensAndGamesExist) {
    ASSERT_TRUE(parseResult);
    std::vector<std::string> keys = {"input_account",
                                     "input_password",
                                     "input_password_len",
                                     "need_privacy",
                                     "need_birth",
                                     "need_education",
                                     "register_success",
                                     "is_exit",
                                     "privacy_title",
                                     "privacy_content",
                                     "input_password_new",
                                     "input_password_new_2",
                                     "input_password_error",
                                     "no_network",
                                     "enter_hi",
                                     "crash",
                                     "train_limit",
                                     "lang_1",
                                     "lang_2",
                                     "is_delete",
                                     "is_logout",
                                     "timeout",
                                     "server_timeout",
                                     "disconnect",
                                     "notification",
                                     "no_gamedata"};
    // Key numbers start at 1 while game indexes start at 0, so index 0 uses game_name_1 and the
    // last of the 26 games uses game_name_26.
    for (int n = 1; n <= 26; ++n) keys.push_back("game_name_" + std::to_string(n));
    for (int n = 1; n <= 7; ++n) keys.push_back("education_" + std::to_string(n));
    for (int n = 1; n <= 4; ++n) {
        keys.push_back("game_18_shape_" + std::to_string(n));
        keys.push_back("game_18_color_" + std::to_string(n));
    }
    for (const char* language : LANGUAGES)
        for (const std::string& key : keys)
            EXPECT_TRUE(Table(language).texts.contains(key)) << language << ": missing " << key;
}

} // namespace
