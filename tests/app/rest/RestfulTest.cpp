// The REST client over the scripted transport: every outcome's object, the headers and body sent,
// the stored Authorization, and handlers on the main thread in completion order.
#include "RestFixture.h"

#include "core/Log.h"

#include <vector>

using engine::FakeHttpReply;
using engine::JsonValue;

namespace {

JsonValue Json(const char* text) { return JsonValue::parse(text); }

TEST_F(RestTest, EveryOutcomeReachesTheHandlerAsOneObject) {
    const JsonValue request = Json(R"({"account":"amy","level":2})");
    struct Case {
        const char* name;
        FakeHttpReply reply;
        JsonValue expected;
    };
    const Case cases[] = {
        {"success object", FakeHttpReply::Status(200, R"({"score":5,"best":7})"), Json(R"({"score":5,"best":7})")},
        {"server error inside a 200", FakeHttpReply::Status(200, R"({"errcode":3,"msg":"Wrong password"})"),
         Json(R"({"errcode":3,"msg":"Wrong password"})")},
        {"201 counts as success", FakeHttpReply::Status(201, R"({"id":1})"), Json(R"({"id":1})")},
        {"success that is not JSON", FakeHttpReply::Status(200, "<html>ok</html>"),
         Json(R"({"account":"amy","level":2,"errcode":417,"msg":"The server's answer is not a JSON object"})")},
        {"success that is a JSON array", FakeHttpReply::Status(200, "[1,2]"),
         Json(R"({"account":"amy","level":2,"errcode":417,"msg":"The server's answer is not a JSON object"})")},
        {"404 ignores its body", FakeHttpReply::Status(404, R"({"errcode":9,"msg":"gone"})"),
         Json(R"({"account":"amy","level":2,"errcode":404,"msg":"Server busy"})")},
        {"500 without errcode or msg", FakeHttpReply::Status(500, R"({"detail":"db"})"),
         Json(R"({"detail":"db","errcode":500,"msg":"Server busy"})")},
        {"500 with its own errcode and msg", FakeHttpReply::Status(500, R"({"errcode":12,"msg":"Try later"})"),
         Json(R"({"errcode":12,"msg":"Try later"})")},
        {"error status whose errcode says success", FakeHttpReply::Status(502, R"({"errcode":0,"msg":"x"})"),
         Json(R"({"errcode":502,"msg":"x"})")},
        {"408 replaces the server's msg", FakeHttpReply::Status(408, R"({"msg":"slow"})"),
         Json(R"({"msg":"Request timed out","errcode":408})")},
        {"error page that is not JSON", FakeHttpReply::Status(503, "<html>Bad gateway</html>"),
         Json(R"({"account":"amy","level":2,"errcode":503,"msg":"Server busy"})")},
        {"408 page that is not JSON", FakeHttpReply::Status(408, ""),
         Json(R"({"account":"amy","level":2,"errcode":408,"msg":"Request timed out"})")},
        {"redirect is not followed", FakeHttpReply::Status(302, ""),
         Json(R"({"account":"amy","level":2,"errcode":302,"msg":"Server busy"})")},
        {"no connection", FakeHttpReply::NoConnection(),
         Json(R"({"account":"amy","level":2,"errcode":404,"msg":"Server busy"})")},
        {"time limit passed", FakeHttpReply::Timeout(),
         Json(R"({"account":"amy","level":2,"errcode":404,"msg":"Server busy"})")},
        {"other failure", FakeHttpReply::Failure("SSL certificate problem"),
         Json(R"({"account":"amy","level":2,"errcode":417,"msg":"SSL certificate problem"})")},
    };
    for (const Case& c : cases) {
        fakes.http->Clear();
        fakes.http->SetDefault(c.reply);
        std::optional<JsonValue> result = Send("login", request);
        ASSERT_TRUE(result) << c.name << ": the handler never ran";
        EXPECT_EQ(*result, c.expected) << c.name << ": got " << result->dump();
    }
}

TEST_F(RestTest, AnErrorWithoutARequestObjectIsStillAnObject) {
    fakes.http->SetDefault(FakeHttpReply::NoConnection());
    for (const JsonValue& request : {JsonValue(), Json("[1,2]"), JsonValue("text")}) {
        std::optional<JsonValue> result = Send("crash", request);
        ASSERT_TRUE(result);
        EXPECT_EQ(*result, Json(R"({"errcode":404,"msg":"Server busy"})")) << request.dump();
    }
}

TEST_F(RestTest, SendsTheHeadersTheBodyAndTheTimeLimit) {
    Restful* restful = Restful::Instance();
    restful->SetAuthorization("Bearer secret-token");
    restful->SetAcceptLanguage("en");
    restful->SetTimeout(20);
    fakes.http->SetDefault(FakeHttpReply::Status(200, "{}"));
    ASSERT_TRUE(Send("statistic/create", Json(R"({"name":"王小明","history":[1,2]})")));
    restful->SetTimeout(0.0305f);
    ASSERT_TRUE(Send("enter", JsonValue()));

    const std::vector<engine::HttpRequest> sent = fakes.http->Requests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].url, "https://api.test/statistic/create");
    EXPECT_EQ(sent[0].body, R"({"name":"王小明","history":[1,2]})");
    EXPECT_EQ(sent[0].timeoutMs, 20000);
    using Headers = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(sent[0].headers, (Headers{{"Authorization", "Bearer secret-token"},
                                        {"Accept-Language", "en"},
                                        {"Content-Type", "application/json"}}));
    EXPECT_EQ(sent[1].body, "") << "no request object, no body";
    EXPECT_EQ(sent[1].timeoutMs, 30) << "milliseconds, truncated";
    EXPECT_EQ(sent[1].headers, (Headers{{"Authorization", "Bearer secret-token"}, {"Accept-Language", "en"}}));
}

TEST_F(RestTest, TheAuthorizationLivesInTheCredentialStoreAndIsNeverLogged) {
    const std::string token = "Bearer 6f1c-very-secret";
    Restful::Instance()->SetAuthorization(token);
    EXPECT_EQ(fakes.secureStore->GetString("authorization"), token);
    EXPECT_FALSE(fakes.settings->Has("authorization"));

    fakes.http->SetDefault(FakeHttpReply::Failure("TLS handshake failed"));
    ASSERT_TRUE(Send("login", Json(R"({"account":"amy"})")));
    for (const engine::LogEntry& entry : harness.Logs())
        EXPECT_EQ(entry.text.find("6f1c"), std::string::npos) << entry.text;

    harness.RestartEngine(); // a later start of the app
    EXPECT_EQ(Restful::Instance()->Authorization(), token);
}

TEST_F(RestTest, HandlersRunOnTheMainThreadInTheOrderResponsesComplete) {
    FakeHttpReply slow = FakeHttpReply::Status(200, R"({"who":"slow"})");
    slow.delayMs = 300;
    fakes.http->Script("rank", slow);
    fakes.http->Script("news", FakeHttpReply::Status(200, R"({"who":"fast"})"));

    std::vector<std::string> order;
    bool allOnMainThreadInFrames = true;
    auto handler = [&](JsonValue result) {
        allOnMainThreadInFrames &= engine::Log::IsMainThread() && harness.GetEngine().InFrame();
        order.push_back(result.value("who", "?"));
    };
    Restful::Instance()->RequestAsync("rank", JsonValue::object(), handler);
    Restful::Instance()->RequestAsync("news", JsonValue::object(), handler);
    EXPECT_TRUE(order.empty()) << "RequestAsync returns before any answer";
    ASSERT_TRUE(StepUntil([&] { return order.size() == 2; }));
    EXPECT_EQ(order, (std::vector<std::string>{"fast", "slow"}));
    EXPECT_TRUE(allOnMainThreadInFrames);
}

TEST_F(RestTest, RequestOnTheCallingThreadAndFireAndForget) {
    fakes.http->SetDefault(FakeHttpReply::Status(200, R"({"ok":1})"));
    std::optional<JsonValue> result;
    Restful* restful = Restful::Instance();
    std::thread([&] { restful->Request("log", Json(R"({"m":1})"), [&](JsonValue r) { result = r; }); }).join();
    EXPECT_FALSE(result) << "the handler waits for the main thread";
    harness.StepFrame();
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, Json(R"({"ok":1})"));

    restful->RequestAsync("crash", Json(R"({"m":2})"), nullptr);
    WaitForWorkers();
    harness.StepFrame();
    EXPECT_EQ(fakes.http->RequestsTo("crash").size(), 1u);
}

} // namespace
