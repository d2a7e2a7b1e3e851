// Opening one game from the command line with the reference server's catalogue files.
#include "app/games/support/GameFixture.h"

#include "Scripts/Game/GameQuickStart.h"
#include "platform/Settings.h"

namespace gametest {
namespace {

using GameQuickStartTest = GameTest;

TEST_F(GameQuickStartTest, FillsTheCatalogueAndTheRoomFromTheServersFiles) {
    ASSERT_TRUE(GameQuickStart::Prepare(0, GameQuickStart::DefaultCatalogueDir()));
    auto* system = SystemManager::Instance();
    const GameData game1 = system->GetGameData(0);
    EXPECT_EQ(game1.caption, "箭頭滑一滑");
    EXPECT_GT(game1.second, 0);
    EXPECT_FALSE(system->GetGameData(16).dataJSON.empty()); // per-game data comes along
    EXPECT_TRUE(system->HasValue("practise_menu"));
    // Prepare also sets up what a run needs besides the catalogue: a room holding just this game,
    // and exam mode.
    EXPECT_EQ(UserInfo::Instance()->Room().GameIndexs(), std::vector<int>{0});
    EXPECT_EQ(Game::mode, GameMode::Exam);

    Game* game = OpenRun(game1);
    ASSERT_NE(game, nullptr);
    EXPECT_TRUE(harness.Scenes().IsLoaded("Game_1"));
}

TEST_F(GameQuickStartTest, UsesTheStoredLanguageAndBuiltInValuesWithoutFiles) {
    // Stored before Prepare, which picks the caption's language while it fills the catalogue.
    engine::Settings::Current().SetString(Define::PP_Language, "English");
    ASSERT_TRUE(GameQuickStart::Prepare(0, GameQuickStart::DefaultCatalogueDir()));
    EXPECT_EQ(SystemManager::Instance()->GetGameData(0).caption, "Arrow Swipe");

    // The restart separates the second half from the catalogue loaded above, so the values for
    // index 5 have to come from the fallback.
    harness.RestartEngine();
    // A missing directory is no failure. Prepare still succeeds and makes up a record: the caption
    // counts from 1, so index 5 becomes "Game 6", with 60 seconds.
    ASSERT_TRUE(GameQuickStart::Prepare(5, harness.DataDir() / "no-catalogue"));
    const GameData data = SystemManager::Instance()->GetGameData(5);
    EXPECT_EQ(data.caption, "Game 6");
    EXPECT_EQ(data.second, 60);
    // The real catalogue directory is passed here, so these two fail because of the index alone,
    // once above the range and once below it.
    EXPECT_FALSE(GameQuickStart::Prepare(26, GameQuickStart::DefaultCatalogueDir()));
    EXPECT_FALSE(GameQuickStart::Prepare(-1, GameQuickStart::DefaultCatalogueDir()));
}

TEST(GameQuickStartLanguage, ResolvesLanguageObjectsAtAnyDepth) {
    // "caption" is a language object, "text" hides one inside an array, and "mixed" has an "en"
    // key next to "x". The last must stay untouched, so holding the wanted language is not enough
    // to make an object a translation.
    const auto json = *engine::ParseJson(
        R"({"caption": {"zh-TW": "紅", "en": "Red"}, "text": [{"en": ["A"]}, 3], "mixed": {"en": 1, "x": 2}})");
    EXPECT_EQ(GameQuickStart::ResolveLanguage(json, "en").dump(),
              R"({"caption":"Red","text":[["A"],3],"mixed":{"en":1,"x":2}})");
    EXPECT_EQ(GameQuickStart::ResolveLanguage(json, "zh-TW").dump(),
              R"({"caption":"紅","text":[["A"],3],"mixed":{"en":1,"x":2}})"); // falls back to the other language
}

} // namespace
} // namespace gametest
