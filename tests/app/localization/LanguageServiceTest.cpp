/*
 * Checks how LanguageService picks its language, loads that language's JSON files and answers
 * lookups. Each test that needs files writes a small asset folder, builds a service on it and
 * compares the texts and the captured log messages. Loading starts in the constructor, so a test
 * interested in load messages has to create its LogCapture first. Texts can be asked for in two
 * ways, from one table merged over all files or from a single file, and the two can differ when
 * files share a key. The formatting tests cover how values are put into a text.
 */
#include "LocalizationFixture.h"

#include "core/Node.h"
#include "ui/Text.h"

using engine::LogKind;
using loctest::AssetFolder;
using loctest::LogCapture;

namespace {

// The "Default" entry picks the start language and also lists it. The names of the other entries
// do not matter, only their values.
const char* const TWO_LANGUAGES = R"({"Default": "Chinese", "Second": "English"})";

// Reduces the infos to their names, so whole lists can be compared and a mismatch prints readable
// text.
std::vector<std::string> NamesOf(const std::vector<LanguageInfo>& infos) {
    std::vector<std::string> names;
    for (const auto& i : infos) names.push_back(i.Name);
    return names;
}

} // namespace

// Varies only the configuration. Both languages have their files in every case, so the start
// language depends on nothing else.
TEST(LanguageService, StartsInTheConfiguredDefaultOrInEnglish) {
    struct Case {
        const char* what;
        const char* config; // nullptr: no configuration file
        const char* start;
        std::vector<std::string> names;
    };
    // A broken or missing configuration is not fatal: the service starts in English. An entry
    // whose value is not text is dropped by itself, so "Chinese" is still listed beside the
    // invalid Default.
    const Case cases[] = {
        {"Default names the start language", TWO_LANGUAGES, "Chinese", {"Chinese", "English"}},
        {"no Default entry", R"({"First": "Chinese", "Second": "English"})", "English", {"Chinese", "English"}},
        {"configuration missing", nullptr, "English", {}},
        {"configuration not an object", R"(["Chinese"])", "English", {}},
        {"non-text entries are skipped", R"({"Default": 3, "Second": "Chinese"})", "English", {"Chinese"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::map<std::string, std::string> files = {
            {"Localization/Chinese/UIHome.json", R"({"UIHome.BtnPlay": "開始！"})"},
            {"Localization/English/UIHome.json", R"({"UIHome.BtnPlay": "GO!"})"}};
        if (c.config) files["LocalizationConfig.json"] = c.config;
        AssetFolder assets(files);
        LogCapture log;
        LanguageService service(assets.Root());

        EXPECT_EQ(service.Language().Name, c.start);
        EXPECT_EQ(service.LanguageNames(), c.names);
        // Languages() puts the built-in English in front of the configured names and does not
        // remove repeats. The first case therefore gives English, Chinese, English.
        std::vector<std::string> known = {"English"};
        known.insert(known.end(), c.names.begin(), c.names.end());
        EXPECT_EQ(NamesOf(service.Languages()), known);
        // Reads a real text to show that the files of the start language were loaded and not just
        // its name set. The std::string makes this a comparison of characters; two plain pointers
        // would compare addresses.
        EXPECT_EQ(service.GetStringByKey("UIHome.BtnPlay", "?"), c.start == std::string("Chinese") ? "開始！" : "GO!");
    }
}

// Files load in name order, so A claims "Shared.Title" in the merged table before B is read. B's
// text stays reachable through its own file.
TEST(LanguageService, DuplicateKeyKeepsTheFirstFileInTheMergedTableAndEachFileItsOwn) {
    AssetFolder assets({{"LocalizationConfig.json", R"({"Default": "English"})"},
                        {"Localization/English/A.json", R"({"Shared.Title": "from A", "A.Only": "a"})"},
                        {"Localization/English/B.json", R"({"Shared.Title": "from B", "B.Only": "b"})"}});
    LogCapture log;
    LanguageService service(assets.Root());

    EXPECT_EQ(service.Files(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(service.GetStringByKey("Shared.Title", "?"), "from A");
    EXPECT_EQ(service.GetFromFile("A", "Shared.Title", "?"), "from A");
    EXPECT_EQ(service.GetFromFile("B", "Shared.Title", "?"), "from B");
    EXPECT_EQ(service.GetStringByKey("B.Only", "?"), "b");
    // The warning names the later file, whose text was left out of the merged table, and appears
    // once for the one shared key.
    EXPECT_EQ(log.With(LogKind::Warning, "Duplicate string"),
              (std::vector<std::string>{"Duplicate string : B : Shared.Title"}));
}

TEST(LanguageService, MissingKeysAndFilesReturnTheFallbackWithAWarning) {
    AssetFolder assets({{"LocalizationConfig.json", R"({"Default": "English"})"},
                        {"Localization/English/UIHome.json", R"({"UIHome.TabHome": "Home"})"}});
    LogCapture log;
    LanguageService service(assets.Root());
    // Drops whatever was logged while loading, so the counts below cover the lookups alone.
    log.Clear();

    struct Case {
        const char* what;
        std::string got;
        const char* warning;
    };
    // The three lookups run while this table is being built, before the loop starts. Each one
    // fails at a different stage and must leave its own warning, so the loop can find them by
    // text.
    const Case cases[] = {
        {"merged table", service.GetStringByKey("UIHome.BtnPlay", "GO!"),
         "Localization Key Not Found English : UIHome.BtnPlay "},
        {"file not loaded", service.GetFromFile("UIMenu", "UIMenu.Title", "GO!"),
         "Localization File Not Found : UIMenu"},
        {"key not in file", service.GetFromFile("UIHome", "UIHome.BtnPlay", "GO!"),
         "Localization Key Not Found : UIHome.BtnPlay"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.got, "GO!");
        EXPECT_EQ(log.With(LogKind::Warning, c.warning).size(), 1u);
    }
    EXPECT_TRUE(log.With(LogKind::Error).empty());
}

// Covers a listed language with an empty folder and a language that is not listed at all. Neither
// may leave texts of the previous language behind.
TEST(LanguageService, ALanguageWithoutFilesLeavesEveryLookupOnItsFallback) {
    AssetFolder assets({{"LocalizationConfig.json", TWO_LANGUAGES},
                        {"Localization/Chinese/UIHome.json", R"({"UIHome.BtnPlay": "開始！"})"}});
    assets.MakeFolder("Localization/English"); // a folder with no files
    struct Case {
        const char* language;
        bool known;
    };
    for (const Case c : {Case{"English", true}, Case{"French", false}}) {
        SCOPED_TRACE(c.language);
        LanguageService service(assets.Root());
        // Proves that the Chinese text was loaded before the switch. Without it, a fallback
        // afterwards would not show that the tables had been emptied.
        ASSERT_EQ(service.GetStringByKey("UIHome.BtnPlay", "GO!"), "開始！");
        // Created after the service, so only messages from the switch are captured.
        LogCapture log;

        service.SetLanguage(LanguageInfo(c.language));

        // The language changes even when nothing can be loaded for it; the service does not return
        // to the previous one.
        EXPECT_EQ(service.Language().Name, c.language);
        EXPECT_EQ(service.GetStringByKey("UIHome.BtnPlay", "GO!"), "GO!");
        EXPECT_EQ(service.GetFromFile("UIHome", "UIHome.BtnPlay", "GO!"), "GO!");
        EXPECT_TRUE(service.Files().empty());
        EXPECT_EQ(log.With(LogKind::Error, "Localization Files Not Found : " + std::string(c.language)).size(), 1u);
        // Both cases report missing files, but only French, which is not on the list, is also
        // reported as invalid.
        EXPECT_EQ(log.With(LogKind::Error, "Invalid Language").size(), c.known ? 0u : 1u);
    }
}

// "UIHome.TabRank" exists only in Chinese on purpose. If the switch merged the new table into the
// old one, its Chinese text would still be found under English.
TEST(LanguageService, SwitchingLanguagesReplacesTheTablesAndSwitchingBackRestoresThem) {
    AssetFolder assets(
        {{"LocalizationConfig.json", TWO_LANGUAGES},
         {"Localization/Chinese/UIHome.json", R"({"UIHome.BtnPlay": "開始！", "UIHome.TabRank": "排名"})"},
         {"Localization/English/UIHome.json", R"({"UIHome.BtnPlay": "GO!"})"}});
    LogCapture log;
    LanguageService service(assets.Root());

    service.SetLanguage(LanguageInfo::English());
    EXPECT_EQ(service.GetStringByKey("UIHome.BtnPlay", "?"), "GO!");
    EXPECT_EQ(service.GetStringByKey("UIHome.TabRank", "?"), "?") << "no Chinese text may survive the switch";

    service.SetLanguage(LanguageInfo("Chinese"));
    EXPECT_EQ(service.GetStringByKey("UIHome.BtnPlay", "?"), "開始！");
    EXPECT_EQ(service.GetStringByKey("UIHome.TabRank", "?"), "排名");
    EXPECT_TRUE(log.With(LogKind::Error).empty());
}

// Holds one example of each kind of damage: a value that is not text in A, an array in place of an
// object in B, and JSON cut off in the middle in C.
TEST(LanguageService, ABrokenFileIsSkippedAndTheOtherFilesStillLoad) {
    AssetFolder assets({{"LocalizationConfig.json", R"({"Default": "English"})"},
                        {"Localization/English/A.json", R"({"A.Title": "a", "A.Count": 3})"},
                        {"Localization/English/B.json", R"(["not", "an", "object"])"},
                        {"Localization/English/C.json", R"({"C.Title": )"},
                        {"Localization/English/D.json", R"({"D.Title": "d"})"}});
    LogCapture log;
    LanguageService service(assets.Root());

    // A stays in the list because only its bad entry is dropped, while B and C are skipped as
    // whole files. D shows that loading goes on after a failure.
    EXPECT_EQ(service.Files(), (std::vector<std::string>{"A", "D"}));
    EXPECT_EQ(service.GetStringByKey("A.Title", "?"), "a");
    EXPECT_EQ(service.GetStringByKey("D.Title", "?"), "d");
    EXPECT_EQ(service.GetStringByKey("A.Count", "?"), "?");
    EXPECT_EQ(log.With(LogKind::Error, "Localization/English/B").size(), 1u);
    EXPECT_EQ(log.With(LogKind::Error, "Localization/English/C").size(), 1u);
    EXPECT_EQ(log.With(LogKind::Warning, "'A.Count' is not a text").size(), 1u);
}

// Each value gets a pass of its own that fills {0} and turns doubled braces into single ones. A
// later value therefore needs its placeholder doubled once for every pass before it.
TEST(LanguageService, FormatPassesPutOneValueInPerPass) {
    struct Case {
        const char* text;
        std::vector<std::string> values;
        const char* expected;
    };
    // Traced for "{0} of {{0}}": the pass for "3" gives "3 of {0}", and the pass for "5" then
    // gives "3 of 5".
    const Case cases[] = {
        {"{0} {{0}} }}", {}, "{0} {{0}} }}"}, // no values: unchanged
        {"{0}歲", {"65.5"}, "65.5歲"},
        {"{0} of {{0}}", {"3", "5"}, "3 of 5"}, // the second value's placeholder is doubled
        {"{{literal}} {0}", {"x"}, "{literal} x"},
        {"Hi {0}", {"{0}{{0}}"}, "Hi {0}{{0}}"}, // a value is never formatted again
        {"Hi {0}, {{0}}", {"{0}", "Amy"}, "Hi {0}, Amy"},
        {"{1} { } {0", {"x"}, "{1} { } {0"}, // what is not a placeholder stays
    };
    // Inserted values have to be kept apart from the template between passes. With "{0}" and
    // "Amy", the first pass puts in a literal "{0}" that the second must leave alone, giving "Hi
    // {0}, Amy".
    for (const Case& c : cases) EXPECT_EQ(LanguageService::FormatPasses(c.text, c.values), c.expected) << c.text;
}

// The key's text is used when it is found, otherwise the text already on the element serves as the
// template.
TEST(LanguageService, UpdateTextFormatsTheKeyOrTheElementsOwnText) {
    AssetFolder assets({{"LocalizationConfig.json", R"({"Default": "English"})"},
                        {"Localization/English/UIInfo.json", R"({"UIInfo.Age": "{0} years"})"}});
    LogCapture log;
    LanguageService service(assets.Root());
    engine::Node node("Text_Age");
    auto* text = node.AddComponent<engine::Text>();

    // With no values no formatting pass runs, so the placeholder stays visible.
    service.UpdateText(text, "UIInfo.Age", {});
    EXPECT_EQ(text->text, "{0} years");
    service.UpdateText(text, "UIInfo.Age", {"70"});
    EXPECT_EQ(text->text, "70 years");
    // The key is missing here, so "Hello {0}" on the element itself is formatted with "Amy".
    text->text = "Hello {0}";
    service.UpdateText(text, "UIInfo.Missing", {"Amy"});
    EXPECT_EQ(text->text, "Hello Amy");
    service.UpdateText(nullptr, "UIInfo.Age", {"1"}); // ignored
}
