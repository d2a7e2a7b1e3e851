#pragma once
// Screenshots of a mini-game in either language: the string table and the screens' words switched
// together, and the frame saved as screenshots/<folder>/<name>.png below the build folder.
#include "Language/LanguageInfo.h"
#include "Language/LanguageService.h"
#include "Scripts/Utils/Lang.h"
#include "testing/Harness.h"
#include "testing/Screenshot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace gametest {

/// The string table and the screens' words in `language` ("Chinese" or "English") for the
/// running engine.
class ScreenLanguage {
public:
    explicit ScreenLanguage(const std::string& language) {
        EXPECT_TRUE(Lang::Instance()->LoadAsset(language));
        LanguageService::Instance().SetLanguage(LanguageInfo(language));
    }
    ScreenLanguage(const ScreenLanguage&) = delete;
    ScreenLanguage& operator=(const ScreenLanguage&) = delete;

    /// The catalogue language of `language`.
    static std::string CatalogueLanguage(const std::string& language) { return language == "English" ? "en" : "zh-TW"; }
};

/// Saves the harness's frame as screenshots/<folder>/<name>.png below the build folder.
inline void SaveShot(engine::Harness& harness, const std::string& folder, const std::string& name) {
    const auto dir = std::filesystem::path(TRAIN_BIN_DIR) / ".." / "screenshots" / folder;
    ASSERT_TRUE(engine::SaveScreenshot(harness.GetEngine(), dir / (name + ".png")));
}

} // namespace gametest
