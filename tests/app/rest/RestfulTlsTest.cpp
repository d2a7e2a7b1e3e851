// The REST client against a real HTTPS server on loopback with a throwaway certificate authority.
#include "RestFixture.h"
#include "support/TestTlsServer.h"

#include "net/HttpClient.h"
#include "net/TlsSettings.h"

using engine::JsonValue;

namespace {

class RestTlsTest : public RestTest {
protected:
    void SetUp() override {
        RestTest::SetUp();
        engine::HttpClient::SetTransport(nullptr); // the real libcurl transport
        engine::TlsSettings::SetCaFile(server.CaFile());
        Define::RESTFUL_URL = server.HttpsUrl("/");
    }
    void TearDown() override {
        RestTest::TearDown();
        engine::TlsSettings::ClearCaFile();
    }
    testnet::TestTlsServer server;
};

TEST_F(RestTlsTest, SendsHeadersAndBodyOverHttps) {
    Restful::Instance()->SetAuthorization("Bearer abc123");
    Restful::Instance()->SetAcceptLanguage("en");
    const JsonValue request = JsonValue::parse(R"({"account":"王小明","n":1})");
    std::optional<JsonValue> echo = Send("echo", request);
    ASSERT_TRUE(echo);
    ASSERT_FALSE(echo->contains("errcode")) << echo->dump();
    EXPECT_EQ((*echo)["method"], "POST");
    EXPECT_EQ((*echo)["body"], request.dump());
    const JsonValue& headers = (*echo)["headers"];
    EXPECT_EQ(headers["authorization"], "Bearer abc123");
    EXPECT_EQ(headers["accept-language"], "en");
    EXPECT_EQ(headers["content-type"], "application/json");
    EXPECT_EQ(headers["content-length"], std::to_string(request.dump().size()));
}

TEST_F(RestTlsTest, EachFailureArrivesAsAnErrorObject) {
    const JsonValue request = JsonValue::parse(R"({"account":"amy"})");
    const std::string closed = "https://127.0.0.1:" + std::to_string(testnet::TestTlsServer::ClosedPort()) + "/";
    struct Case {
        const char* name;
        std::string base;
        const char* path;
        JsonValue expected;
    };
    const Case cases[] = {
        {"404", server.HttpsUrl("/"), "status/404",
         JsonValue::parse(R"({"account":"amy","errcode":404,"msg":"Server busy"})")},
        {"500 keeps the server's msg", server.HttpsUrl("/"), "status/500",
         JsonValue::parse(R"({"msg":"status 500","errcode":500})")},
        {"408 gets the timeout text", server.HttpsUrl("/"), "status/408",
         JsonValue::parse(R"({"msg":"Request timed out","errcode":408})")},
        {"time limit", server.HttpsUrl("/"), "slow",
         JsonValue::parse(R"({"account":"amy","errcode":404,"msg":"Server busy"})")},
        {"no server listening", closed, "echo",
         JsonValue::parse(R"({"account":"amy","errcode":404,"msg":"Server busy"})")},
    };
    Restful::Instance()->SetTimeout(0.4f);
    for (const Case& c : cases) {
        Define::RESTFUL_URL = c.base;
        std::optional<JsonValue> result = Send(c.path, request);
        ASSERT_TRUE(result) << c.name;
        EXPECT_EQ(*result, c.expected) << c.name << ": got " << result->dump();
    }
}

TEST_F(RestTlsTest, AServerTheAppDoesNotTrustIsAnErrorNeverASuccess) {
    engine::TlsSettings::SetCaFile(""); // the system store only: the test authority is unknown
    std::optional<JsonValue> result = Send("echo", JsonValue::parse(R"({"account":"amy"})"));
    ASSERT_TRUE(result);
    EXPECT_EQ(engine::JsonInt(*result, "errcode"), 417) << result->dump();
    EXPECT_FALSE(engine::JsonString(*result, "msg").empty());
    EXPECT_FALSE(result->contains("headers")) << "no answer of the server may come through";
    EXPECT_EQ((*result)["account"], "amy");
}

} // namespace
