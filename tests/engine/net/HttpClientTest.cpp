#include "support/TestTlsServer.h"

#include "core/Json.h"
#include "net/HttpClient.h"
#include "net/TlsSettings.h"
#include "testing/FakeHttp.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {

class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override { TlsSettings::SetCaFile(server.CaFile()); }
    void TearDown() override { TlsSettings::ClearCaFile(); }
    testnet::TestTlsServer server;
};

TEST_F(HttpClientTest, PostsHeadersAndUtf8BodyAndReadsTheAnswer) {
    const std::string body = R"({"name":"王小明","note":"ok"})";
    HttpResponse r = HttpClient::Post({.url = server.HttpsUrl("/echo"),
                                       .headers = {{"Authorization", "Bearer abc"},
                                                   {"Accept-Language", "zh-TW"},
                                                   {"Content-Type", "application/json"}},
                                       .body = body,
                                       .timeoutMs = 5000});
    ASSERT_EQ(r.kind, HttpResultKind::Ok) << r.error;
    EXPECT_EQ(r.status, 200);
    auto echo = ParseJson(r.body);
    ASSERT_TRUE(echo);
    EXPECT_EQ((*echo)["method"], "POST");
    EXPECT_EQ((*echo)["body"], body);
    EXPECT_EQ((*echo)["headers"]["authorization"], "Bearer abc");
    EXPECT_EQ((*echo)["headers"]["accept-language"], "zh-TW");
    EXPECT_EQ((*echo)["headers"]["content-length"], std::to_string(body.size()));
}

TEST_F(HttpClientTest, ReportsEachOutcomeKind) {
    struct Case {
        const char* name;
        HttpRequest request;
        HttpResultKind kind;
        int status;
    };
    std::string refused = "https://127.0.0.1:" + std::to_string(testnet::TestTlsServer::ClosedPort()) + "/echo";
    const Case cases[] = {
        {"error status keeps its body", {server.HttpsUrl("/status/500"), {}, "{}", 5000}, HttpResultKind::Ok, 500},
        {"408 is a response too", {server.HttpsUrl("/status/408"), {}, "{}", 5000}, HttpResultKind::Ok, 408},
        {"connection refused", {refused, {}, "{}", 5000}, HttpResultKind::NoConnection, 0},
        {"time limit passes", {server.HttpsUrl("/slow"), {}, "{}", 300}, HttpResultKind::Timeout, 0},
        {"header with a line break",
         {server.HttpsUrl("/echo"), {{"X-A", "1\r\nX-B: 2"}}, "{}", 5000},
         HttpResultKind::OtherFailure,
         0},
        {"not an http address", {"ftp://127.0.0.1/x", {}, "{}", 5000}, HttpResultKind::OtherFailure, 0},
    };
    for (const auto& c : cases) {
        HttpResponse r = HttpClient::Post(c.request);
        EXPECT_EQ(r.kind, c.kind) << c.name << ": " << r.error;
        EXPECT_EQ(r.status, c.status) << c.name;
        if (c.kind != HttpResultKind::Ok) {
            EXPECT_FALSE(r.error.empty()) << c.name;
        }
    }
    HttpResponse withBody = HttpClient::Post({server.HttpsUrl("/status/500"), {}, "{}", 5000});
    EXPECT_EQ(withBody.body, R"({"msg":"status 500"})");
}

TEST_F(HttpClientTest, RejectsAServerItsCaFileDoesNotVouchFor) {
    TlsSettings::SetCaFile(""); // system store only: the test CA is unknown
    HttpResponse r = HttpClient::Post({server.HttpsUrl("/echo"), {}, "{}", 5000});
    EXPECT_EQ(r.kind, HttpResultKind::OtherFailure);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.body.empty());
}

TEST(FakeHttpTransport, ScriptsRepliesBySuffixInOrderAndTimesOutLongDelays) {
    auto fake = std::make_shared<FakeHttpTransport>();
    HttpClient::SetTransport(fake);
    fake->Script("login", FakeHttpReply::Status(200, "first"));
    fake->Script("login", FakeHttpReply::Status(500, "second"));
    fake->Script("slow", {HttpResultKind::Ok, 200, "late", 50, ""});

    EXPECT_EQ(HttpClient::Post({"https://h/api/login", {}, "", 1000}).body, "first");
    EXPECT_EQ(HttpClient::Post({"https://h/api/login", {}, "", 1000}).status, 500);
    EXPECT_EQ(HttpClient::Post({"https://h/api/login", {}, "", 1000}).body, "second"); // the last reply repeats
    EXPECT_EQ(HttpClient::Post({"https://h/api/other", {}, "", 1000}).kind, HttpResultKind::NoConnection);
    HttpRequest slow{"https://h/slow", {}, "", 10};
    EXPECT_EQ(HttpClient::Post(slow).kind, HttpResultKind::Timeout);
    EXPECT_EQ(fake->RequestsTo("login").size(), 3u);
    HttpClient::SetTransport(nullptr);
}

} // namespace
