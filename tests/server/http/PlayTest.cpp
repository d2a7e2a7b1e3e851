#include "server/support/TestServer.h"

#include <gtest/gtest.h>

namespace train::testing {
namespace {

/// `right` right and `wrong` wrong answers taking `ms` each, at `level`, with an optional block.
Json History(int right, int wrong, int ms, int level = 0, const std::string& block = "") {
    Json records = Json::array();
    for (int i = 0; i < right + wrong; ++i) {
        Json record = Json::object();
        if (!block.empty()) record["param_1"] = block;
        record["level"] = level;
        record["level_value"] = 0;
        record["type"] = "N";
        record["question"] = "L";
        record["reaction"] = "L";
        record["index"] = i;
        record["reaction_ms"] = ms;
        record["average_ms"] = ms;
        record["count"] = i < right ? 1 : 0;
        record["success"] = i < right;
        records.push_back(record);
    }
    return records;
}

Json RunBody(int game, const Json& history) {
    return {{"mode", 0}, {"game_index", game}, {"game_time", 60}, {"second", 60.5}, {"history", history}};
}

class Play : public ServerTest {};

TEST_F(Play, ScoreBestAndPercentileFollowTheRunsAndTheNorm) {
    std::string token = RegisterUser(client, "player1"); // born 1986: band 30-49 in 2026
    HttpAnswer first = client.PostJson("/statistic/create", RunBody(0, History(10, 0, 1000)), token);
    ASSERT_EQ(ErrCode(first), 0) << first.body;
    EXPECT_EQ(first.json["score"], 100);
    EXPECT_EQ(first.json["best_score"], 100);
    EXPECT_NEAR(first.json["pr_percent"].get<double>(), 0.5, 0.001) << "the norm's mean";
    EXPECT_FALSE(first.json.contains("level_results"));

    HttpAnswer worse = client.PostJson("/statistic/create", RunBody(0, History(6, 4, 1000)), token);
    EXPECT_EQ(worse.json["score"], 36);
    EXPECT_EQ(worse.json["best_score"], 100) << "the best stays";
    EXPECT_LT(worse.json["pr_percent"].get<double>(), 0.01);

    HttpAnswer faster = client.PostJson("/statistic/create", RunBody(0, History(10, 0, 500)), token);
    EXPECT_EQ(faster.json["score"], 200);
    EXPECT_EQ(faster.json["best_score"], 200);
    EXPECT_GT(faster.json["pr_percent"].get<double>(), 0.99);
    EXPECT_EQ(client.PostJson("/statistic/total", {{"game_index", 0}}, token).json["total"], 3);
    EXPECT_EQ(client.PostJson("/statistic/total", {{"game_index", 1}}, token).json["total"], 0);
}

TEST_F(Play, AGameWithoutNormsHasNoPercentileUntilEnoughUsersPlayed) {
    for (int user = 0; user < 3; ++user) {
        std::string token = RegisterUser(client, "shape" + std::to_string(user));
        HttpAnswer answer = client.PostJson("/statistic/create", RunBody(2, History(5 + user, 0, 900)), token);
        ASSERT_EQ(ErrCode(answer), 0) << answer.body;
        double percent = answer.json["pr_percent"];
        if (user < 2) EXPECT_EQ(percent, -1) << "user " << user;
        else EXPECT_GT(percent, 0.5) << "the best of three";
    }
}

TEST_F(Play, TheBlockGameAnswersOneResultPerBlockInTheUsersLanguage) {
    std::string token = RegisterUser(client, "blocks");
    Json history = History(6, 0, 1000, 1, "Basic");
    for (const auto& record : History(3, 2, 1000, 2, "Advanced")) history.push_back(record);
    HttpAnswer english = client.PostJson("/statistic/create", RunBody(22, history), token, "en");
    ASSERT_EQ(ErrCode(english), 0) << english.body;
    ASSERT_EQ(english.json["level_results"].size(), 2u);
    const Json& basic = english.json["level_results"][0];
    const Json& advanced = english.json["level_results"][1];
    EXPECT_EQ(basic["level"], "Basic");
    EXPECT_EQ(basic["score"], 60);
    EXPECT_GT(basic["pr_percent"].get<double>(), 0.95) << "block prior: mean 30";
    EXPECT_EQ(advanced["level"], "Advanced");
    EXPECT_EQ(advanced["score"], 18);
    EXPECT_EQ(advanced["pr_percent"], -1) << "no prior and one user";

    HttpAnswer chinese =
        client.PostJson("/statistic/create", RunBody(22, History(2, 0, 1000, 1, "一般")), token, "zh-TW");
    ASSERT_EQ(chinese.json["level_results"].size(), 2u);
    EXPECT_EQ(chinese.json["level_results"][0]["level"], "一般");
    EXPECT_EQ(chinese.json["level_results"][0]["score"], 20);
    EXPECT_EQ(chinese.json["level_results"][0]["best_score"], 60) << "the same block in either language";
    EXPECT_EQ(chinese.json["level_results"][1]["score"], 0);
    EXPECT_EQ(chinese.json["level_results"][1]["best_score"], 18);
}

TEST_F(Play, RanksAreIndexedByGameWithZeroForUnplayedGames) {
    std::string a = RegisterUser(client, "ranker_a");
    std::string b = RegisterUser(client, "ranker_b");
    std::string c = RegisterUser(client, "ranker_c");
    ASSERT_EQ(ErrCode(client.PostJson("/statistic/create", RunBody(0, History(8, 0, 1000)), a)), 0);
    ASSERT_EQ(ErrCode(client.PostJson("/statistic/create", RunBody(0, History(9, 0, 1000)), b)), 0);
    ASSERT_EQ(ErrCode(client.PostJson("/statistic/create", RunBody(0, History(8, 0, 1000)), c)), 0);
    ASSERT_EQ(ErrCode(client.PostJson("/statistic/create", RunBody(1, History(3, 0, 1000)), c)), 0);

    HttpAnswer ranks = client.Post("/rank", "", c);
    ASSERT_EQ(ranks.json["ranks"].size(), 26u);
    EXPECT_EQ(ranks.json["ranks"][0], 2) << "behind b, level with a";
    EXPECT_EQ(ranks.json["ranks"][1], 1);
    EXPECT_EQ(ranks.json["ranks"][2], 0);
    EXPECT_EQ(client.Post("/rank", "", b).json["ranks"][0], 1);
}

TEST_F(Play, AnalysisUnlocksAnAxisAfterThreePlaysAndPlacesItAgainstTheAgeNorm) {
    std::string token = RegisterUser(client, "analyst"); // 40 years old
    HttpAnswer locked = client.PostJson("/analyze", {{"type", 1}}, token);
    ASSERT_EQ(ErrCode(locked), 0) << locked.body;
    EXPECT_EQ(locked.json["radar_1"], Json::array({0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(locked.json["ages"], Json::array({40, 40, 40, 40, 40, 40}));
    EXPECT_NEAR(locked.json["radar_2"][0].get<double>(), 0.5, 0.01) << "the reference band's own median";

    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(ErrCode(client.PostJson("/statistic/create", RunBody(0, History(10, 0, 1000)), token)), 0);
    }
    HttpAnswer open = client.PostJson("/analyze", {{"type", 1}}, token);
    EXPECT_NEAR(open.json["radar_1"][0].get<double>(), 0.5, 0.05);
    EXPECT_EQ(open.json["radar_1"][1], 0) << "game 1 not played";
    EXPECT_NEAR(open.json["ages"][0].get<double>(), 40, 2);

    ASSERT_EQ(ErrCode(client.PostJson("/statistic/create", RunBody(0, History(12, 0, 800)), token)), 0);
    HttpAnswer strong = client.PostJson("/analyze", {{"type", 1}}, token);
    EXPECT_GT(strong.json["radar_1"][0].get<double>(), 0.9);
    EXPECT_EQ(strong.json["ages"][0], 25) << "at or above the youngest band's mean";

    std::string older = RegisterUser(client, "elder", "1960");
    EXPECT_LT(client.PostJson("/analyze", {{"type", 1}}, older).json["radar_2"][0].get<double>(), 0.2)
        << "an older band's median sits lower on the shared scale";
}

TEST_F(Play, BadRunsAreRefusedWithoutStoringAnything) {
    std::string token = RegisterUser(client, "careless");
    struct Case {
        Json body;
        int errcode;
    } cases[] = {
        {RunBody(99, History(1, 0, 100)), 3001},
        {{{"mode", 0}, {"game_index", 0}, {"history", "not an array"}}, 1001},
        {{{"mode", 0}, {"game_index", 0}, {"history", Json::array({1, 2})}}, 1001},
        {{{"mode", "0"}, {"game_index", 0}, {"history", Json::array()}}, 1001},
        {{{"mode", 0}, {"game_index", 0.5}, {"history", Json::array()}}, 1001},
        {{{"mode", 0}, {"game_index", 0}, {"second", "long"}, {"history", Json::array()}}, 1001},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(DumpJson(c.body));
        EXPECT_EQ(ErrCode(client.PostJson("/statistic/create", c.body, token)), c.errcode);
    }
    EXPECT_EQ(client.PostJson("/statistic/total", {{"game_index", 0}}, token).json["total"], 0);
    EXPECT_EQ(ErrCode(client.PostJson("/statistic/total", {{"game_index", 77}}, token)), 3001);
}

TEST(PlayOnPostgres, RunsAreScoredTheSameOnPostgreSql) {
    PostgresSchema schema;
    if (!schema.Configured()) GTEST_SKIP() << "TRAIN_TEST_PG is not set: no PostgreSQL to test against";
    ASSERT_FALSE(schema.Url().empty()) << schema.Error();
    TestServer server(schema.Url());
    ASSERT_TRUE(server.Started()) << server.Started().Error();
    HttpsClient client = server.Client();
    std::string token = RegisterUser(client, "postgres_player");
    ASSERT_FALSE(token.empty());
    HttpAnswer run = client.PostJson("/statistic/create", RunBody(1, History(9, 1, 1000, 2)), token);
    ASSERT_EQ(ErrCode(run), 0) << run.body;
    EXPECT_EQ(run.json["score"], 113) << "10 * 9 * 0.9 * 1 * 1.4";
    EXPECT_EQ(client.PostJson("/statistic/total", {{"game_index", 1}}, token).json["total"], 1);
    EXPECT_EQ(client.Post("/rank", "", token).json["ranks"][1], 1);
    EXPECT_EQ(ErrCode(client.Post("/delete", "", token)), 0);
    EXPECT_EQ(ErrCode(client.PostJson("/login", {{"account", "postgres_player"}, {"password", "secret1"}})), 2004);
}

} // namespace
} // namespace train::testing
