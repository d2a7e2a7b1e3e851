// The rank tab against the real reference server: two users' runs of one game, and each user's
// rank tab lists that game with the rank the better run earned.
#include "Scripts/RankPanel.h"
#include "Scripts/Utils/Lang.h"
#include "ui/Text.h"
#include "e2e/support/SignedInAppTest.h"
#include "server/support/ServerProcess.h"
#include "server/support/TestServer.h"

#include <gtest/gtest.h>

namespace {

using train::testing::HttpsClient;
using train::testing::ServerProcess;
using train::testing::TempFolder;
using Json = train::Json;

/// A run of game 0 whose questions were all answered right at first, in `ms` each.
Json FirstGameRun(int questions, int ms) {
    Json history = Json::array();
    for (int i = 0; i < questions; ++i)
        history.push_back({{"level", 0},
                           {"level_value", 0},
                           {"type", "S"},
                           {"question", "U"},
                           {"reaction", "U"},
                           {"index", i},
                           {"reaction_ms", ms},
                           {"average_ms", ms},
                           {"count", 1},
                           {"success", true}});
    return {{"mode", 0}, {"game_index", 0}, {"game_time", 60}, {"second", 60.5}, {"history", history}};
}

class RankEndToEndTest : public e2etest::SignedInAppTest {
protected:
    /// The app started afresh with `account` signed in.
    void StartAs(const ServerProcess& server, const std::string& account, const std::string& bearer) {
        StartSignedIn(server.restPort, server.wsPort, server.caFile, account, bearer);
    }
    /// Opens the rank tab and returns the rank text of game 1's row.
    std::string RankOfGameOne() {
        HomePanel* home = harness.Scenes().FindFirst<HomePanel>(true);
        EXPECT_TRUE(home);
        if (!home) return "<no home>";
        engine::Node* tab = apptest::InScene(harness, Define::SCENE_MAIN, "Panel/Panel_Bottom/Button_Rank");
        input.Tap(engine::InputDriver::CenterOf(tab));
        RankPanel* rank = home->Rank();
        EXPECT_TRUE(rank && apptest::StepForRealTime(harness, [rank] { return rank->isRankLoad; }));
        if (!rank) return "<no rank tab>";
        const std::string name = Lang::getString("game_name_1");
        for (std::size_t k = 0; k < rank->rankNameTexts.size(); ++k) {
            engine::Node* label = rank->rankNameTexts[k].Get();
            auto* text = label ? label->GetComponent<engine::Text>() : nullptr;
            if (text && text->text == name) return rank->rankTexts[k].Get()->GetComponent<engine::Text>()->text;
        }
        return "<no row>";
    }

    TempFolder serverData;
};

TEST_F(RankEndToEndTest, TheBetterPlayerRanksFirstOnEachUsersRankTab) {
    ServerProcess server(serverData.Path());
    ASSERT_GT(server.restPort, 0) << server.Text();
    HttpsClient client(server.caFile, server.restPort);
    const std::string quick = train::testing::RegisterUser(client, "quick");
    const std::string steady = train::testing::RegisterUser(client, "steady");
    for (const auto& [bearer, run] :
         {std::pair{quick, FirstGameRun(20, 600)}, std::pair{steady, FirstGameRun(12, 1100)}}) {
        const auto answer = client.PostJson("/statistic/create", run, bearer);
        ASSERT_TRUE(answer.json.is_object() && answer.json.value("errcode", 0) == 0) << answer.body;
    }

    StartAs(server, "steady", steady);
    EXPECT_EQ(RankOfGameOne(), "2");
    StartAs(server, "quick", quick);
    EXPECT_EQ(RankOfGameOne(), "1");
}

} // namespace
