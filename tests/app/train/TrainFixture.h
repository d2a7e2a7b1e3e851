#pragma once
// The training tab, the daily challenge and the introduction screen on the app's assets, with a
// host screen that stands in for the home screen (its home panel with the challenge buttons and
// the real training panel template), fake services, the null audio backend and the Chinese texts.
//
// Game screens: every game but index UNBUILT_INDEX has one (the built ones, the others as empty
// stand-ins), so the rules for games whose screen is not built yet have a fixed example.
#include "app/support/AppTestSupport.h"
#include "Language/LanguageService.h"
#include "Scripts/Client/UserInfo.h"
#include "Scripts/DailyChallenge.h"
#include "Scripts/Define.h"
#include "Scripts/Game/Game.h"
#include "Scripts/Game/GameData.h"
#include "Scripts/HomePanel.h"
#include "Scripts/LoadingPanel.h"
#include "Scripts/MessagePanel.h"
#include "Scripts/TrainPanel.h"
#include "Scripts/Utils/Lang.h"
#include "Scripts/Utils/Singleton.h"
#include "Scripts/Utils/SystemManager.h"
#include "Scripts/Utils/Utils.h"
#include "audio/AudioSystem.h"
#include "audio/NullAudioBackend.h"
#include "core/Clock.h"
#include "core/Random.h"
#include "testing/FakeServices.h"
#include "testing/Harness.h"
#include "testing/InputDriver.h"
#include "testing/Screenshot.h"
#include "ui/Text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

namespace traintest {

/// The game left without a screen in these assets.
constexpr int UNBUILT_INDEX = 25;
/// Seconds until a screen's opening transition uncovered it (and lets taps through).
constexpr double REVEAL_SECONDS = 1.0;

/// The app's assets plus the host screen and the stand-in game screens, as a folder of links made
/// once per process; without `helpPictures` the help pictures are left out.
inline std::filesystem::path Assets(bool helpPictures = true) {
    namespace fs = std::filesystem;
    auto make = [](bool withHelp) {
        const fs::path real = engine::Harness::SourceAssetsDir();
        const fs::path fixtures = fs::path(__FILE__).parent_path() / "fixtures";
        const fs::path out = fs::temp_directory_path() /
                             ("train-test-assets-" + std::to_string(::getpid()) + (withHelp ? "" : "-nohelp"));
        std::error_code ec;
        fs::remove_all(out, ec);
        fs::create_directories(out / "Scenes");
        fs::create_directories(out / "Sprites");
        for (const auto& entry : fs::directory_iterator(real))
            if (entry.path().filename() != "Scenes" && entry.path().filename() != "Sprites")
                fs::create_directory_symlink(entry.path(), out / entry.path().filename());
        for (const auto& entry : fs::directory_iterator(real / "Sprites"))
            if (withHelp || entry.path().filename() != "help")
                fs::create_directory_symlink(entry.path(), out / "Sprites" / entry.path().filename());
        const std::string unbuilt = "Game_" + std::to_string(UNBUILT_INDEX + 1) + ".json";
        for (const auto& folder : {real / "Scenes", fixtures / "Scenes"})
            for (const auto& entry : fs::directory_iterator(folder))
                if (entry.path().filename() != unbuilt && !fs::exists(out / "Scenes" / entry.path().filename()))
                    fs::create_symlink(entry.path(), out / "Scenes" / entry.path().filename());
        for (int index = 0; index < int(Define::gameInfo.size()); ++index) {
            const fs::path scene = out / "Scenes" / ("Game_" + std::to_string(index + 1) + ".json");
            if (index == UNBUILT_INDEX || fs::exists(scene)) continue;
            std::ofstream(scene) << R"({"root": {"name": "Canvas", "components": [{"type": "Canvas"}]}})";
        }
        return out;
    };
    static const fs::path with = make(true);
    if (helpPictures) return with;
    static const fs::path without = make(false);
    return without;
}

/// A catalogue record.
inline GameData Record(int index, int group, int sort, std::string caption = "", int status = 0) {
    GameData data;
    data.index = index;
    data.groupIndex = group;
    data.sort = sort;
    data.status = status;
    data.caption = caption.empty() ? "遊戲 " + std::to_string(index + 1) : std::move(caption);
    return data;
}

class TrainTest : public ::testing::Test {
protected:
    void SetUp() override {
        Reset();
        ASSERT_TRUE(Lang::Instance()->LoadAsset("Chinese"));
    }
    void TearDown() override { Reset(); }

    static void Reset() { apptest::ResetAppState(); }

    /// Fills the catalogue with `records` (replacing any earlier ones).
    static void SetCatalogue(const std::vector<GameData>& records) {
        SystemManager* system = SystemManager::Instance();
        system->gameDataDict.clear();
        for (const GameData& record : records) system->SetGameData(record);
    }
    /// Every game in its catalogue group, captions "遊戲 N".
    static std::vector<GameData> FullCatalogue() {
        static constexpr int groups[] = {0, 0, 2, 0, 1, 1, 1, 1, 5, 5, 2, 3, 3, 2, 1, 3, 4, 4, 0, 2, 4, 4, 0, 0, 1, 1};
        std::vector<GameData> records;
        for (int i = 0; i < 26; ++i) records.push_back(Record(i, groups[i], 0));
        return records;
    }

    /// Boots the host screen and rebuilds the list from the catalogue.
    void OpenHost() {
        ASSERT_TRUE(harness.Boot("TrainHost"));
        harness.StepSeconds(REVEAL_SECONDS);
        ASSERT_TRUE(Train() && Challenge());
        Train()->RefreshGameMenu();
        harness.StepFrame();
    }

    TrainPanel* Train() const {
        engine::Node* node = harness.FindOrNull("Canvas/Panel/Panel_Train");
        return node ? node->GetComponent<TrainPanel>() : nullptr;
    }
    DailyChallenge* Challenge() const {
        engine::Node* node = harness.FindOrNull("Canvas/Panel/Panel_Home");
        return node ? node->GetComponent<DailyChallenge>() : nullptr;
    }
    /// Names of a group's buttons in sibling order.
    std::vector<std::string> ButtonNames(int group) const {
        std::vector<std::string> names;
        if (engine::Node* container = Train()->GroupContainer(group))
            for (const auto& child : container->Children()) names.push_back(child->Name());
        return names;
    }
    engine::Node* ButtonOf(int group, std::size_t position) const {
        engine::Node* container = Train()->GroupContainer(group);
        return container && position < container->ChildCount() ? container->Child(position) : nullptr;
    }
    static std::string TextOf(engine::Node* node) {
        auto* text = node ? node->GetComponent<engine::Text>() : nullptr;
        return text ? text->text : "<no text>";
    }
    /// The text of the message box on screen, or "" when none is up.
    std::string BoxText() {
        engine::Scene* scene = harness.Scenes().GetScene(Define::SCENE_MESSAGE);
        engine::Node* node = scene && scene->Root() ? scene->Root()->FindOrNull("Panel_Message/Text_Content") : nullptr;
        return node ? TextOf(node) : "";
    }
    engine::Node* InBox(const char* path) {
        engine::Scene* scene = harness.Scenes().GetScene(Define::SCENE_MESSAGE);
        return scene && scene->Root() ? scene->Root()->FindOrNull(path) : nullptr;
    }

    /// Steps until `scene` is the active screen (a faded change takes about half a second).
    bool WaitForScene(const std::string& scene, int maxFrames = 120) {
        return harness.StepUntil([&] { return harness.Scenes().ActiveSceneName() == scene; }, maxFrames);
    }

    static engine::Settings& Stored() { return engine::Settings::Current(); }
    static Room& TheRoom() { return UserInfo::Instance()->Room(); }

    /// Writes a PNG of the frame into $TRAIN_SCREENSHOT_DIR when that is set.
    void Screenshot(const std::string& name) {
        const char* dir = std::getenv("TRAIN_SCREENSHOT_DIR");
        if (!dir || !*dir) return;
        EXPECT_TRUE(
            engine::SaveScreenshot(harness.GetEngine(), std::filesystem::path(dir) / (name + ".png"), 540, 960));
    }

    /// Whether the next test's assets have the help pictures (a suite without them clears it).
    inline static bool withHelpPictures = true;

    engine::FakeServices fakes;
    engine::Harness harness{
        {.assetsDir = Assets(withHelpPictures), .echoLog = false, .today = engine::LocalDate{2024, 3, 14}}};
    engine::InputDriver input{harness};
};

} // namespace traintest
