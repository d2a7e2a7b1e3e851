#pragma once
// Game runs on the real "Game" screen: the app's assets plus this folder's fixture scenes (the
// probe mini-game "Game_27" for game index 26), a fake clock of 1/64 s frames (exact in
// binary), every manager reset around each test, the Chinese string table loaded.
//
// Helpers for a mini-game's tests: CatalogueRecord(index) (the reference catalogue's record),
// OpenGame<T>(record, mode), Tap(node) and Tap("path below the game"), and PlayScript(script, step)
// for a scripted player.
#include "Scripts/Client/UserInfo.h"
#include "Scripts/Define.h"
#include "Scripts/Game/Game.h"
#include "Scripts/Game/GameBase.h"
#include "Scripts/Game/GameData.h"
#include "Scripts/Game/GameQuickStart.h"
#include "Scripts/Utils/Lang.h"
#include "Scripts/Utils/Singleton.h"
#include "Scripts/Utils/SystemManager.h"
#include "core/Node.h"
#include "input/InputSystem.h"
#include "net/HttpClient.h"
#include "testing/FakeHttp.h"
#include "testing/Harness.h"
#include "testing/InputDriver.h"
#include "ui/Text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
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
            if (entry.path().filename() != "Scenes")
                fs::create_directory_symlink(entry.path(), out / entry.path().filename());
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

/// The reference catalogue's entry for game `index` in `language`, its "extra" sent as a text
/// whose quotes are escaped, as a server may send it. An empty object when there is none.
inline engine::JsonValue CatalogueEntry(int index, const std::string& language = "zh-TW") {
    std::ifstream in(GameQuickStart::DefaultCatalogueDir() / "games.json");
    std::stringstream text;
    text << in.rdbuf();
    const auto games = engine::ParseJson(text.str());
    if (!games || !games->is_array()) return engine::JsonValue::object();
    for (const auto& entry : *games) {
        if (engine::JsonInt(entry, "index", -1) != index) continue;
        engine::JsonValue out = GameQuickStart::ResolveLanguage(entry, language);
        if (out.contains("extra")) {
            std::string escaped;
            for (char c : out["extra"].dump()) escaped += c == '"' ? std::string("\\\"") : std::string(1, c);
            out["extra"] = escaped;
        }
        return out;
    }
    return engine::JsonValue::object();
}

/// The reference catalogue's record of game `index`, as the app reads it.
inline GameData CatalogueRecord(int index, const std::string& language = "zh-TW") {
    const auto data = GameData::FromCatalogueEntry(CatalogueEntry(index, language));
    return data ? *data : GameData{};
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
        Define::ResetForTests();
        Game::mode = GameMode::Exam;
        ASSERT_TRUE(Lang::Instance()->LoadAsset("Chinese"));
    }
    void TearDown() override { Game::mode = GameMode::Exam; }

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

    /// Opens "Game" for `data` in `mode`; the mini-game as a T, or nullptr.
    template <class T> T* OpenGame(const GameData& data, GameMode mode = GameMode::Exam) {
        Game::mode = mode;
        Game* game = OpenRun(data);
        return game ? dynamic_cast<T*>(game->currentGame) : nullptr;
    }

    /// Presses and releases `node` in two frames, the release stamped 4 ms after its frame;
    /// returns the release's time.
    double Tap(engine::Node* node) {
        EXPECT_NE(node, nullptr);
        if (!node) return Now();
        const engine::Vec2 at = engine::InputDriver::CenterOf(node);
        QueueTouch(engine::InputSystem::TouchEvent::Down, at, Now());
        harness.StepFrame();
        const double up = Now() + 0.004;
        QueueTouch(engine::InputSystem::TouchEvent::Up, at, up);
        harness.StepFrame();
        return up;
    }
    /// Taps the node at `path` below the open mini-game's node.
    double Tap(const std::string& path) {
        engine::Node* game = Game::self && Game::self->currentGame ? Game::self->currentGame->GetNode() : nullptr;
        return Tap(game ? game->FindOrNull(path) : nullptr);
    }

    /// A scripted player: `step` runs once per character of `script`, each under a trace that
    /// names its position; it stops early once a step failed fatally.
    void PlayScript(std::string_view script, const std::function<void(char)>& step) {
        for (std::size_t i = 0; i < script.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i) + " '" + script[i] + "' of \"" + std::string(script) + "\"");
            step(script[i]);
            if (::testing::Test::HasFatalFailure()) return;
        }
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

/// A test of one mini-game T: Open() starts an exam run of it, its records counted from 0.
template <class T> class OneGameTest : public GameTest {
protected:
    T* Open(const GameData& data) {
        records = 0;
        g = OpenGame<T>(data);
        if (openingSeconds > 0) harness.StepSeconds(openingSeconds);
        return g;
    }

    /// Seconds Open() steps once the game has registered (past the screen's opening).
    double openingSeconds = 0;
    T* g = nullptr;
    /// The index of the next record the run saves.
    int records = 0;
};

} // namespace gametest
