// "statistic/create" with an Idempotency-Key: a repeated key gets the first answer and stores
// nothing, on SQLite and on PostgreSQL.
#include "server/support/TestServer.h"

#include <gtest/gtest.h>

namespace train::testing {
namespace {

Json Run(int game, int right, int wrong) {
    Json history = Json::array();
    for (int i = 0; i < right + wrong; ++i)
        history.push_back({{"param_1", "一般"},
                           {"level", 0},
                           {"reaction_ms", 1000},
                           {"average_ms", 1000},
                           {"count", i < right ? 1 : 0},
                           {"success", i < right}});
    return {{"mode", 0}, {"game_index", game}, {"game_time", 60}, {"second", 60.0}, {"history", history}};
}

HttpAnswer Upload(HttpsClient& client, const std::string& token, const Json& body, const std::string& key) {
    http::request<http::string_body> request{http::verb::post, "/statistic/create", 11};
    request.set(http::field::host, "localhost");
    request.set(http::field::authorization, token);
    request.set(http::field::content_type, "application/json");
    if (!key.empty()) request.set("Idempotency-Key", key);
    request.body() = DumpJson(body);
    request.prepare_payload();
    return client.Send(request);
}

int Total(HttpsClient& client, const std::string& token, int game) {
    return client.PostJson("/statistic/total", {{"game_index", game}}, token).json["total"].get<int>();
}

void RepeatedKeysAreStoredOnce(TestServer& server) {
    HttpsClient client = server.Client();
    const std::string ann = RegisterUser(client, "key_ann");
    const std::string bob = RegisterUser(client, "key_bob");
    ASSERT_FALSE(ann.empty() || bob.empty());

    const HttpAnswer first = Upload(client, ann, Run(22, 6, 4), "run-1");
    ASSERT_FALSE(first.json.contains("errcode")) << first.body;
    ASSERT_TRUE(first.json.contains("level_results"));
    // The answer was lost; the app sends the same run again, and once more later.
    for (int repeat = 0; repeat < 2; ++repeat) {
        const HttpAnswer again = Upload(client, ann, Run(22, 6, 4), "run-1");
        EXPECT_EQ(again.json, first.json) << again.body;
    }
    EXPECT_EQ(Total(client, ann, 22), 1);
    // A better run with a new key counts; the old key still answers as it did.
    const HttpAnswer better = Upload(client, ann, Run(22, 10, 0), "run-2");
    EXPECT_GT(better.json["best_score"].get<int>(), first.json["best_score"].get<int>());
    EXPECT_EQ(Upload(client, ann, Run(22, 6, 4), "run-1").json, first.json);
    EXPECT_EQ(Total(client, ann, 22), 2);

    // Another user's key is theirs; uploads without a key are stored every time.
    EXPECT_FALSE(Upload(client, bob, Run(22, 6, 4), "run-1").json.contains("errcode"));
    EXPECT_EQ(Total(client, bob, 22), 1);
    Upload(client, bob, Run(22, 6, 4), "");
    Upload(client, bob, Run(22, 6, 4), "");
    EXPECT_EQ(Total(client, bob, 22), 3);

    // A key of a run of another game, and a key that is no key, are refused.
    for (const std::string& key : {std::string("run-1"), std::string(200, 'k'), std::string("two words")}) {
        const HttpAnswer refused = Upload(client, ann, Run(0, 1, 0), key);
        EXPECT_EQ(refused.json["errcode"], 1001) << key;
        EXPECT_NE(refused.json["msg"].get<std::string>().find("Idempotency-Key"), std::string::npos);
    }
    EXPECT_EQ(Total(client, ann, 0), 0);
}

TEST(Idempotency, ARepeatedKeyGetsTheFirstAnswerAndStoresNothing) {
    TestServer server;
    ASSERT_TRUE(server.Started()) << server.Started().Error();
    RepeatedKeysAreStoredOnce(server);
}

TEST(Idempotency, ARepeatedKeyGetsTheFirstAnswerOnPostgreSql) {
    PostgresSchema schema;
    if (!schema.Configured()) GTEST_SKIP() << "TRAIN_TEST_PG is not set: no PostgreSQL to test against";
    ASSERT_FALSE(schema.Url().empty()) << schema.Error();
    TestServer server(schema.Url());
    ASSERT_TRUE(server.Started()) << server.Started().Error();
    RepeatedKeysAreStoredOnce(server);
}

} // namespace
} // namespace train::testing
