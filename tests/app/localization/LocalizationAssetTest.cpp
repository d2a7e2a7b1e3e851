// The built-in localization files: every configured language loads cleanly, the languages hold
// the same files and keys, and the keys the screens look up are there.
#include "LocalizationFixture.h"

#include <set>

using engine::LogKind;
using loctest::LogCapture;

namespace {

using KeysByFile = std::map<std::string, std::set<std::string>>;

KeysByFile KeysOf(const LanguageService& service) {
    KeysByFile keys;
    for (const auto& [file, table] : service.StringsByFile())
        for (const auto& [key, text] : table) keys[file].insert(key);
    return keys;
}

} // namespace

TEST(LocalizationAssets, EveryLanguageLoadsCleanlyWithTheSameKeys) {
    LogCapture log;
    LanguageService service(TRAIN_SOURCE_ASSETS);
    EXPECT_EQ(service.Language().Name, "Chinese");
    ASSERT_EQ(service.LanguageNames(), (std::vector<std::string>{"Chinese", "English"}));

    std::map<std::string, KeysByFile> keysByLanguage;
    for (const std::string& language : service.LanguageNames()) {
        SCOPED_TRACE(language);
        service.SetLanguage(LanguageInfo(language));
        EXPECT_FALSE(service.Files().empty());
        for (const auto& [file, table] : service.StringsByFile())
            for (const auto& [key, text] : table) {
                EXPECT_EQ(key.rfind(file + ".", 0), 0u) << key << " belongs in the file named by its prefix";
                EXPECT_FALSE(text.empty()) << key;
            }
        keysByLanguage[language] = KeysOf(service);
    }
    EXPECT_EQ(keysByLanguage["Chinese"], keysByLanguage["English"]);
    EXPECT_TRUE(log.With(LogKind::Warning).empty()) << log.With(LogKind::Warning).front();
    EXPECT_TRUE(log.With(LogKind::Error).empty()) << log.With(LogKind::Error).front();
}

TEST(LocalizationAssets, HoldsTheKeysTheScreensLookUp) {
    std::vector<std::pair<std::string, std::string>> needed = {{"UIHome", "UIHome.BtnPlay"},
                                                               {"UIInfo", "UIInfo.TextTitleSub"}};
    for (int k = 1; k <= 6; ++k) {
        needed.emplace_back("UIInfo", "UIInfo.TextValue" + std::to_string(k));
        needed.emplace_back("UITrain", "UITrain.TextGroup" + std::to_string(k)); // one per training group
    }
    LogCapture log;
    LanguageService service(TRAIN_SOURCE_ASSETS);
    for (const char* language : {"Chinese", "English"}) {
        service.SetLanguage(LanguageInfo(language));
        for (const auto& [file, key] : needed)
            EXPECT_NE(service.GetFromFile(file, key, ""), "") << language << " " << key;
    }
}
