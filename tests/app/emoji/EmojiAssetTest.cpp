// The built-in emoji assets: the atlas and table are what tools/make_emoji_atlas.py makes from
// the pictures, and the table reads cleanly with the lock sign the analysis tab shows.
#include "Scripts/Utils/EmojiUtils.h"
#include "core/Log.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

// The script runs in its --check mode, and its exit code alone decides the test.
TEST(EmojiAssets, AtlasAndTableAreUpToDateWithThePictures) {
    const fs::path source = fs::path(TRAIN_SOURCE_ASSETS).parent_path();
    // The single quotes keep a source path with spaces as one shell word.
    const std::string command = "python3 '" + (source / "tools" / "make_emoji_atlas.py").string() + "' --check 2>&1";
    const int status = std::system(command.c_str());
    // std::system gives a wait status, not an exit code, so WIFEXITED has to hold before
    // WEXITSTATUS means anything.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "run tools/make_emoji_atlas.py after changing a picture";
}

TEST(EmojiAssets, TableReadsCleanlyAndHasTheLockSign) {
    std::ifstream in(fs::path(TRAIN_SOURCE_ASSETS) / "EmojiInfo" / "info.txt");
    std::stringstream text;
    text << in.rdbuf();
    engine::Log::SetMainThread();
    int warnings = 0;
    const int token = engine::Log::Subscribe([&](const std::string&, const std::string&, engine::LogKind kind) {
        warnings += kind == engine::LogKind::Warning;
    });
    const auto rects = EmojiUtils::ParseTable(text.str());
    engine::Log::Unsubscribe(token);

    EXPECT_EQ(warnings, 0);
    // An unreadable file would leave no rectangles, and the loop below would then pass without
    // checking one; this assertion ends the test first.
    ASSERT_TRUE(rects.contains(u"\U0001F512"));
    for (const auto& [key, r] : rects) {
        // Rectangles are fractions of the atlas: x 0.5 with w 0.5 ends exactly at 1 and passes.
        EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.w > 0 && r.h > 0 && r.x + r.w <= 1 && r.y + r.h <= 1)
            << "a rectangle outside the atlas";
    }
}
