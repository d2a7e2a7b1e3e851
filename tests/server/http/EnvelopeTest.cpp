/*
 * Checks the form of error answers that the endpoints share. Errors in a request's content come
 * back with HTTP status 200 and an errcode and msg in the body, while an oversized body, an
 * unknown path or a wrong method also changes the HTTP status. Several tests end with an ordinary
 * request to show that the server still answers after refusing a bad one.
 */
#include "server/support/TestServer.h"

#include <gtest/gtest.h>

namespace train::testing {
namespace {

class Envelope : public ServerTest {};

// Code 1000 is for a body that is not a JSON object, which includes valid JSON such as an array or
// a string. Code 1001 is for an object with a field that is missing, of the wrong type or out of
// range: "sex" fails both as the text "1" and as the number 7.
TEST_F(Envelope, BadBodiesGetTheErrorEnvelopeWithStatus200) {
    struct Case {
        const char* path;
        std::string body;
        int errcode;
    } cases[] = {
        {"/login", "{not json", 1000},
        {"/login", "[1, 2]", 1000},
        {"/login", "\"text\"", 1000},
        {"/login", R"({"account": 5, "password": "x"})", 1001},
        {"/login", R"({"account": "abc"})", 1001},
        {"/register", R"({"account": "abcd", "password": "pass", "sex": "1", "birth": "1990", "education": 1})", 1001},
        {"/register", R"({"account": "abcd", "password": "pass", "sex": 7, "birth": "1990", "education": 1})", 1001},
        {"/register", R"({"account": "abcd", "password": "pass", "sex": 1, "birth": 1990, "education": 1})", 1001},
        {"/update", R"({"version": "", "data_versions": [1]})", 1001},
        {"/crash", R"({"log": ["not", "text"]})", 1001},
    };
    for (const auto& c : cases) {
        HttpAnswer answer = client.Post(c.path, c.body);
        SCOPED_TRACE(std::string(c.path) + " " + c.body);
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(ErrCode(answer), c.errcode);
        ASSERT_TRUE(answer.json.contains("msg"));
        EXPECT_FALSE(answer.json["msg"].get<std::string>().empty());
    }
}

// The sentence is translated but the field name is not, since it is the key the client sent. A
// header that lists several languages with weights has to work as well as a single one.
TEST_F(Envelope, WrongTypeNamesTheFieldInTheUsersLanguage) {
    HttpAnswer english = client.Post("/login", R"({"account": 5, "password": "x"})", "", "en-US,en;q=0.9");
    HttpAnswer chinese = client.Post("/login", R"({"account": 5, "password": "x"})", "", "zh-TW");
    EXPECT_EQ(english.json["msg"], "The request has an invalid field: account.");
    EXPECT_EQ(chinese.json["msg"], "請求資料有誤：account。");
}

TEST_F(Envelope, OversizedBodyIsRefusedWithTheEnvelopeAndTheServerGoesOn) {
    // Two MiB of filler in an otherwise valid body, so size is the one reason to refuse it.
    std::string huge = R"({"log": ")" + std::string(2 * 1024 * 1024, 'x') + R"("})";
    HttpAnswer answer = client.Post("/crash", huge);
    EXPECT_EQ(answer.status, 413);
    EXPECT_EQ(ErrCode(answer), 1002);
    EXPECT_EQ(ErrCode(client.Post("/update", "{}")), 0) << "the next request works on a new connection";
}

// The nesting has to be refused while parsing, which is why each case gives 1000 and not the 1001
// of a wrong field type. One case starts with a byte order mark, so that a body with this prefix
// meets the same limit.
TEST_F(Envelope, DeeplyNestedBodiesAreRefusedAndTheServerGoesOn) {
    std::string token = RegisterUser(client, "deep_user");
    ASSERT_FALSE(token.empty());
    // 100,000 levels in 200 KB: a signed-in upload that used to overflow the server's stack.
    const std::string nested = std::string(100000, '[') + std::string(100000, ']');
    struct Case {
        std::string path, body;
        int errcode;
    } cases[] = {
        {"/statistic/create", "{\"game_index\":0,\"mode\":1,\"history\":[" + nested + "]}", 1000},
        {"/statistic/create", "\xEF\xBB\xBF{\"game_index\":0,\"mode\":1,\"history\":[" + nested + "]}", 1000},
        {"/crash", "{\"log\":" + nested + "}", 1000},
        {"/login", nested, 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + " " + c.body.substr(0, 40));
        // The token is sent because /statistic/create answers 2001 without a sign-in, and the
        // nested history would then not be what the answer is about.
        HttpAnswer answer = client.Post(c.path, c.body, token);
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(ErrCode(answer), c.errcode);
    }
    EXPECT_EQ(ErrCode(client.Post("/statistic/total", R"({"game_index":0})", token)), 0) << "still answering";
}

// A known path with the wrong method is told apart from an unknown path, and both still carry the
// JSON envelope.
TEST_F(Envelope, UnknownPathIs404AndOtherMethodsAre405) {
    HttpAnswer unknown = client.Post("/no/such/thing", "{}");
    EXPECT_EQ(unknown.status, 404);
    EXPECT_EQ(ErrCode(unknown), 1003);
    HttpAnswer get = client.Get("/login");
    EXPECT_EQ(get.status, 405);
    EXPECT_EQ(ErrCode(get), 1004);
}

// Tries each of the 9 paths with 5 headers: none, an empty token, an unknown token, another scheme
// and plain text. The body has no fields, yet the answer is 2001 and not 1001, so the sign-in is
// checked before the fields.
TEST_F(Envelope, SignedInEndpointsRefuseMissingOrBadTokens) {
    const char* paths[] = {"/enter",
                           "/news",
                           "/logout",
                           "/delete",
                           "/rank",
                           "/analyze",
                           "/statistic/create",
                           "/statistic/total",
                           "/account/reset-info"};
    const char* headers[] = {"", "Bearer ", "Bearer not-a-token", "Basic dXNlcjpwYXNz", "nonsense"};
    for (const char* path : paths) {
        for (const char* header : headers) {
            HttpAnswer answer = client.Post(path, "{}", header);
            SCOPED_TRACE(std::string(path) + " with '" + header + "'");
            EXPECT_EQ(answer.status, 200);
            EXPECT_EQ(ErrCode(answer), 2001);
        }
    }
}

// An app may go on sending a token that has ended. The endpoints that need no sign-in must then
// answer as if none had been sent, or the user could not even log in again.
TEST_F(Envelope, PublicEndpointsIgnoreAStaleToken) {
    std::string token = RegisterUser(client, "stale_user");
    ASSERT_FALSE(token.empty());
    // Logging out makes the token stale, and the /enter after it confirms that before the public
    // paths are tried.
    ASSERT_EQ(ErrCode(client.Post("/logout", "", token)), 0);
    ASSERT_EQ(ErrCode(client.Post("/enter", R"({"os":1,"os_version":"x","version":"1","device_id":"d"})", token)),
              2001);
    struct Case {
        const char* path;
        const char* body;
    } cases[] = {
        {"/update", R"({"version":"","data_versions":[""]})"},
        {"/login", R"({"account":"stale_user","password":"secret1"})"},
        {"/account/check", R"({"account":"fresh_user"})"},
        {"/crash", R"({"log":"boom","stack_trace":"at x"})"},
        {"/log", R"({"type":1,"message":"m","remark":"r"})"},
        {"/account/reset-password", R"({"password":"abcd","password2":"abcd","account":"stale_user","device_id":"d"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Zero or below counts as no error, because /crash and /log answer with an empty object
        // that has no errcode.
        EXPECT_LE(ErrCode(client.Post(c.path, c.body, token)), 0);
    }
}

} // namespace
} // namespace train::testing
