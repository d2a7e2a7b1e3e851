/*
 * Checks what the server hands out from the fixture catalogue, and what it stores of the reports
 * clients send. /update works as an exchange of versions: the client returns the data_versions it
 * was last given and gets the catalogue parts only if they no longer match. News, systems and
 * captions follow the request's language, files come straight from the catalogue's folder, and
 * reports are read back from the store to compare them with what was sent.
 */
#include "server/support/TestServer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace train::testing {
namespace {

class Content : public ServerTest {};

// An empty version stands for a client that has nothing yet. The versions are sent back exactly as
// received, and the test relies on nothing in them but their number and whether they are equal.
TEST_F(Content, FirstUpdateSendsEverythingAndAClientWithTheVersionsGetsOnlySystems) {
    HttpAnswer first = client.PostJson("/update", {{"version", ""}, {"data_versions", Json::array({""})}});
    ASSERT_EQ(first.status, 200);
    const Json& answer = first.json;
    ASSERT_TRUE(answer["data_versions"].is_array());
    EXPECT_EQ(answer["data_versions"].size(), 3u);
    ASSERT_EQ(answer["games"].size(), 4u);
    EXPECT_EQ(answer["games"][0]["caption"], "箭頭");
    EXPECT_EQ(answer["games"][1]["text"], Json::array({"紅"}));
    // The value is a string that holds JSON, so a client has to parse it a second time.
    EXPECT_EQ(answer["games"][1]["extra"], R"({"interval":600})") << "extra goes out as JSON text";
    EXPECT_EQ(answer["game_extras"][0]["data"], R"([["甲","乙"]])");
    EXPECT_EQ(answer["game_extras"][1]["data"], R"({"keep":"as text"})");
    EXPECT_EQ(answer["slogans"], Json::array({"每天進步一點點"}));

    HttpAnswer again = client.PostJson("/update", {{"version", ""}, {"data_versions", answer["data_versions"]}});
    EXPECT_FALSE(again.json.contains("games"));
    EXPECT_FALSE(again.json.contains("game_extras"));
    EXPECT_FALSE(again.json.contains("slogans"));
    EXPECT_EQ(again.json["systems"], answer["systems"]) << "systems come every time";
    EXPECT_EQ(again.json["data_versions"], answer["data_versions"]);

    // Sends the versions of the Chinese answer with an English request. They must not match, or a
    // user who switches language would keep the old captions.
    HttpAnswer english =
        client.PostJson("/update", {{"version", ""}, {"data_versions", answer["data_versions"]}}, "", "en");
    ASSERT_TRUE(english.json.contains("games")) << "a language switch fetches the catalogue again";
    EXPECT_EQ(english.json["games"][2]["caption"], "Block Arrows");
    EXPECT_NE(english.json["data_versions"], answer["data_versions"]);
}

TEST_F(Content, SystemsAreStringsWithUniqueKeysInTheUsersLanguage) {
    const Json systems = client.PostJson("/update", {{"data_versions", Json::array()}}, "", "en").json["systems"];
    // Comparing whole arrays checks the order and rules out extra or repeated keys. Values are
    // strings even where they look like numbers, such as "1".
    Json expected = Json::array({{{"key", "gameover_time"}, {"value", "1"}},
                                 {{"key", "enable_analyze"}, {"value", "1"}},
                                 {{"key", "link_tw_1"}, {"value", "https://train.example.org/zh-TW/about"}},
                                 {{"key", "greeting"}, {"value", "Hello"}}});
    EXPECT_EQ(systems, expected);
}

// With type 1 just the pop-up comes back. With no type all three items do, the pop-up among them
// and first, because its date, 2026/03/04, is the latest.
TEST_F(Content, NewsPopUpsAreTheTypeOneItemsAndTheListIsNewestFirst) {
    std::string token = RegisterUser(client, "newsreader");
    HttpAnswer popUps = client.PostJson("/news", {{"type", 1}}, token);
    EXPECT_EQ(popUps.json["news"], Json::array({{{"create_time", "2026/03/04"}, {"content", "彈出\n消息"}}}));
    HttpAnswer list = client.PostJson("/news", Json::object(), token, "en");
    ASSERT_EQ(list.json["news"].size(), 3u);
    EXPECT_EQ(list.json["news"][0]["content"], "Pop-up\nnews");
    EXPECT_EQ(list.json["news"][1]["create_time"], "2026/02/03");
    EXPECT_EQ(list.json["news"][2]["content"], "Old news");
}

TEST_F(Content, FilesAreServedAndPathsOutsideTheFolderAreNot) {
    HttpAnswer picture = client.Get("/files/shape.png");
    EXPECT_EQ(picture.status, 200);
    EXPECT_EQ(picture.contentType, "image/png");
    // Opened in binary so that the comparison covers the exact bytes of the picture.
    std::ifstream file(FixtureCatalogue() + "/files/shape.png", std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    EXPECT_EQ(picture.body, bytes.str());
    // The parent folder is tried both plainly and percent-encoded, since %2e%2e decodes to "..".
    // The answer is 404 in each case, the same as for a file that does not exist.
    for (const char* path : {"/files/missing.png", "/files/../games.json", "/files/%2e%2e/games.json", "/files/",
                             "/files//etc/passwd", "/files/.hidden"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(client.Get(path).status, 404);
    }
}

TEST_F(Content, ReportsAreStoredAsPlainTextWhateverTheyHold) {
    // The text mixes a quote that would end an SQL string, a backslash followed by the letter n,
    // double quotes and a four-byte character. Any unescaping or re-encoding on the way would make
    // the comparison below fail.
    const std::string sqlish = "x'); DELETE FROM users; --\\n\"quoted\" 🔒";
    std::string token = RegisterUser(client, "reporter");
    ASSERT_EQ(client.PostJson("/crash", {{"log", sqlish}, {"stack_trace", "at Game.Start\\n at Main"}}, token).json,
              Json::object());
    // Sent without a token, so this report must be stored with no user, while the crash above is
    // tied to one.
    ASSERT_EQ(client.PostJson("/log", {{"type", 3}, {"message", sqlish}, {"remark", "r"}}).json, Json::object());
    auto crashes = server.Server().Store().RecentReports("crash", 5);
    auto logs = server.Server().Store().RecentReports("log", 5);
    ASSERT_TRUE(crashes && logs);
    ASSERT_EQ(crashes->size(), 1u);
    EXPECT_EQ((*crashes)[0].message, sqlish);
    EXPECT_EQ((*crashes)[0].detail, "at Game.Start\\n at Main");
    EXPECT_TRUE((*crashes)[0].userId.has_value()) << "a valid token ties the report to its user";
    ASSERT_EQ(logs->size(), 1u);
    EXPECT_EQ((*logs)[0].type, 3);
    EXPECT_FALSE((*logs)[0].userId.has_value());
    // The code 2003 means the name is still taken, so the DELETE in the text was not run.
    EXPECT_EQ(client.PostJson("/account/check", {{"account", "reporter"}}).json["errcode"], 2003) << "users intact";
}

} // namespace
} // namespace train::testing
