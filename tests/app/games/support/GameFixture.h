#pragma once
// Game runs on the real "Game" screen: the app's assets plus this folder's fixture scenes (the
// probe mini-game "Game_27" for game index 26), a fake clock of 1/64 s frames (exact in
// binary), every manager reset around each test.
#include "Scripts/Client/UserInfo.h"
#include "Scripts/Define.h"
#include "Scripts/Game/Game.h"
#include "Scripts/Game/GameBase.h"
#include "Scripts/Game/GameData.h"
#include "Scripts/Utils/Singleton.h"
#include "Scripts/Utils/SystemManager.h"
#include "engine/core/Node.h"
#include "engine/input/InputSystem.h"
#include "engine/net/HttpClient.h"
#include "engine/testing/FakeHttp.h"
#include "engine/testing/Harness.h"
#include "engine/testing/InputDriver.h"
#include "engine/ui/Text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include <unistd.h>

namespace gametest {

constexpr float FRAME = 1.f / 64.f;
constexpr int PROBE_INDEX = 26;

/// The app's assets with the fixture scenes added, as a folder of links made once per process
/// and removed when it ends (removing links leaves their targets alone).
inline std::filesystem::path AssetsWithFixtures() {
    namespace fs = std::filesystem;
    struct LinkFolder {
        fs::path path;
        ~LinkFolder() {
            std::error_code ec;
            fs::remove_all(path, ec);
        }
    };
    static const LinkFolder dir{[] {
        const fs::path real = engine::Harness::SourceAssetsDir();
        const fs::path fixtures = fs::path(__FILE__).parent_path() / "fixtures";
        const fs::path out = fs::temp_directory_path() / ("game-test-assets-" + std::to_string(::getpid()));
        std::error_code ec;
        fs::remove_all(out, ec);
        fs::create_directories(out / "Scenes");
        for (const auto& entry : fs::directory_iterator(real))
            if (entry.path().filename() != "Scenes") fs::create_directory_symlink(entry.path(), out / entry.path().filename());
        for (const auto& dirName : {real / "Scenes", fixtures / "Scenes"})
            for (const auto& entry : fs::directory_iterator(dirName))
                fs::create_symlink(entry.path(), out / "Scenes" / entry.path().filename());
        return out;
    }()};
    return dir.path;
}

/// A catalogue record for game `index`.
inline GameData Record(int index, int second, int status = 0) {
    GameData data;
    data.index = index;
    data.caption = "Game " + std::to_string(index + 1);
    data.second = second;
    data.status = status;
    return data;
}

/// Every run ends with an upload. Game tests answer it here, at once and with success, so that no
/// test reaches for a server on the default port, and no answer turns up with a message box in a
/// later run of the same test. Fixtures that script HTTP themselves install their own over it.
class AnsweredUploads {
public:
    AnsweredUploads() {
        http_->SetDefault(engine::FakeHttpReply::Status(200, R"({"score":0,"best_score":0,"pr_percent":-1})"));
        engine::HttpClient::SetTransport(http_);
    }
    ~AnsweredUploads() { engine::HttpClient::SetTransport(nullptr); }
    AnsweredUploads(const AnsweredUploads&) = delete;
    AnsweredUploads& operator=(const AnsweredUploads&) = delete;

private:
    std::shared_ptr<engine::FakeHttpTransport> http_ = std::make_shared<engine::FakeHttpTransport>();
};

class GameTest : public ::testing::Test {
protected:
    void SetUp() override {
        SingletonBase::ResetAllForTests();
        Define::ResetForTests();
        Game::mode = GameMode::Exam;
    }
    void TearDown() override {
        SingletonBase::ResetAllForTests();
        Game::mode = GameMode::Exam;
    }

    /// Opens "Game" for `data` and steps until its mini-game registered.
    Game* OpenRun(const GameData& data) {
        SystemManager::Instance()->SetGameData(data);
        Room& room = UserInfo::Instance()->Room();
        room.Clear();
        room.GameIndexs() = {data.index};
        if (!harness.Boot(Define::SCENE_GAME)) return nullptr;
        harness.StepUntil([] { return Game::self && Game::self->currentGame; }, 10);
        return Game::self;
    }

    /// A node beside the controller's node, or below it ("Text_Time").
    engine::Node* Element(const std::string& path) const {
        engine::Node* own = Game::self->GetNode();
        if (engine::Node* n = own->FindOrNull(path)) return n;
        return own->Parent()->Find(path);
    }
    std::string TextOf(const std::string& path) const {
        auto* t = Element(path)->GetComponent<engine::Text>();
        return t ? t->text : std::string("<no text>");
    }
    bool Shown(const std::string& path) const { return Element(path)->ActiveInHierarchy(); }
    /// Taps the practice prompt's start button and steps until the mini-game `game` shows again.
    void StartExamFromPrompt(engine::Node* game) {
        engine::InputDriver(harness).Tap(engine::InputDriver::CenterOf(Element("Panel_Practise/Card/Button_Start")));
        harness.StepUntil([game] { return game->ActiveSelf(); }, 400);
    }

    double Now() { return harness.GetEngine().GetClock().GameTime(); }
    void QueueTouch(engine::InputSystem::TouchEvent kind, engine::Vec2 pos, double time) {
        engine::InputSystem::Get()->QueueTouch(0, kind, pos, time);
    }

    AnsweredUploads answeredUploads;
    engine::Harness harness{{.assetsDir = AssetsWithFixtures(), .frameSeconds = FRAME, .echoLog = false}};
};

} // namespace gametest
