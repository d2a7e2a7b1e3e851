#pragma once
// Games that read their content from the catalogue's per-game data: the reference data, a
// record carrying any data, and the "no_gamedata" exit that unusable data must take.
#include "app/games/support/GameFixture.h"

#include "Scripts/HomePanel.h"
#include "Scripts/MessagePanel.h"
#include "Scripts/Utils/Utils.h"

#include <fstream>
#include <sstream>
#include <string>

namespace gametest {

/// The reference catalogue's data of game `index` (game_extras.json), as a JSON text.
inline std::string CatalogueData(int index) {
    std::ifstream in(GameQuickStart::DefaultCatalogueDir() / "game_extras.json");
    std::stringstream text;
    text << in.rdbuf();
    const auto extras = engine::ParseJson(text.str());
    if (extras && extras->is_array())
        for (const auto& e : *extras)
            if (engine::JsonInt(e, "index", -1) == index)
                return e["data"].is_string() ? e["data"].get<std::string>() : e["data"].dump();
    return {};
}

class GameDataTest : public GameTest {
protected:
    void SetUp() override { GameTest::SetUp(); }
    void TearDown() override { GameTest::TearDown(); }

    /// The reference record of game `index` with `data` as its per-game data.
    static GameData RecordWithData(int index, const std::string& data, const std::string& language = "zh-TW") {
        GameData record = CatalogueRecord(index, language);
        record.dataJSON = data;
        return record;
    }

    /// Opens game T (index `index`) with `data` and expects the "no_gamedata" exit: the game
    /// disabled with no question, the clock stopped, nothing saved, and the box's button leaving
    /// for the home screen's training tab.
    template <class T> void ExpectNoGameDataExit(int index, const std::string& data) {
        ASSERT_TRUE(Utils::Instance());
        HomePanel::panelIndex = 0;
        T* game = OpenGame<T>(RecordWithData(index, data));
        ASSERT_NE(game, nullptr);
        harness.StepSeconds(1);
        EXPECT_FALSE(game->Enabled());
        EXPECT_TRUE(game->question.empty());
        engine::Scene* box = harness.Scenes().GetScene("Message");
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->Root()->Find("Panel_Message/Text_Content")->template GetComponent<engine::Text>()->text,
                  Lang::getString("no_gamedata"));
        const int timeLeft = Game::self->gameTime;
        harness.StepSeconds(3);
        EXPECT_EQ(Game::self->gameTime, timeLeft);
        EXPECT_TRUE(Game::self->answerJSONs.empty());
        engine::InputDriver(harness).Tap(
            engine::InputDriver::CenterOf(box->Root()->Find("Panel_Message/Button_Enter")));
        EXPECT_EQ(HomePanel::panelIndex, 1);
        harness.StepSeconds(2);
        EXPECT_EQ(Utils::Instance()->currentSceneName, Define::SCENE_MAIN);
        EXPECT_TRUE(UserInfo::Instance()->Room().GameIndexs().empty()); // the run was left
    }
};

} // namespace gametest
