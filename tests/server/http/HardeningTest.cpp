// What hand-made or hostile requests cannot do: forge a score, flood the sign-in or the reports,
// or get a malformed request dropped without an answer.
#include "server/support/TestServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace train::testing {
namespace {

Json Record(int level, int ms, bool success) {
    return {
        {"level", level}, {"reaction_ms", ms}, {"average_ms", ms}, {"count", success ? 1 : 0}, {"success", success}};
}

Json Records(int n, int level, int ms, bool success = true) {
    Json records = Json::array();
    for (int i = 0; i < n; ++i) records.push_back(Record(level, ms, success));
    return records;
}

Json Upload(int game, const Json& history, double seconds = 60.5) {
    return {{"mode", 0}, {"game_index", game}, {"game_time", 60}, {"second", seconds}, {"history", history}};
}

/// A started server whose "too many" answers come at once, so that tests of the limits run fast.
class Hardening : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.Started()) << server.Started().Error(); }
    TestServer server{"", [](ServerSettings& settings) { settings.throttledAnswerDelayMs = 0; }};
    HttpsClient client = server.Client();
};

TEST_F(Hardening, HistoriesThatTheAppCannotMakeAreRefusedBeforeScoring) {
    std::string token = RegisterUser(client, "forger");
    ASSERT_FALSE(token.empty());
    struct Case {
        const char* what;
        Json upload;
    } cases[] = {
        // Game 1 has adaptive levels 0-2, game 2 adaptive levels without a table of their own.
        {"one record at level 1000 answered in 1 ms", Upload(1, Records(1, 1000, 1))},
        {"a level beyond the game's table", Upload(1, Records(10, 3, 900))},
        {"a level the right answers cannot have reached", Upload(2, Records(5, 9, 900))},
        {"a level beyond any game's", Upload(0, Records(1, 101, 900))},
        {"a negative level", Upload(0, Records(1, -1, 900))},
        {"a negative answer time", Upload(0, Records(3, 0, -5))},
        {"more answer time than the run lasted", Upload(0, Records(100, 0, 1000))},
        {"answer time but no run time", Upload(0, Records(5, 0, 1000), 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HttpAnswer answer = client.PostJson("/statistic/create", c.upload, token);
        EXPECT_EQ(ErrCode(answer), 3002) << answer.body;
    }
    EXPECT_EQ(client.PostJson("/statistic/total", {{"game_index", 0}}, token).json["total"], 0) << "nothing stored";
    EXPECT_EQ(client.Post("/rank", "", token).json["ranks"][1], 0);

    HttpAnswer real = client.PostJson("/statistic/create", Upload(1, Records(10, 2, 900)), token);
    EXPECT_EQ(ErrCode(real), 0) << real.body;
}

TEST_F(Hardening, AnswersFasterThanAReactionCanBeCountAsAnticipationsNotAsFastAnswers) {
    std::string token = RegisterUser(client, "anticipator");
    ASSERT_FALSE(token.empty());
    HttpAnswer anticipated = client.PostJson("/statistic/create", Upload(0, Records(10, 0, 1)), token);
    ASSERT_EQ(ErrCode(anticipated), 0) << anticipated.body;
    EXPECT_EQ(anticipated.json["score"], 0) << "ten anticipations are ten answers that were not right";

    Json mixed = Records(8, 0, 1000);
    for (const auto& record : Records(2, 0, 50)) mixed.push_back(record);
    HttpAnswer answer = client.PostJson("/statistic/create", Upload(0, mixed), token);
    EXPECT_EQ(answer.json["score"], 64) << "8 right of 10 at the reference time: 10 * 8 * 0.8";
}

Json Credentials(const std::string& account, const std::string& password) {
    return {{"account", account}, {"password", password}};
}

TEST_F(Hardening, WrongPasswordsWaitLongerAndLongerWhileTheRightOneWorksAfterTheDelay) {
    ASSERT_FALSE(RegisterUser(client, "victim").empty());
    int guessesHeard = 0;
    for (int i = 0; i < 50; ++i) {
        int code = ErrCode(client.PostJson("/login", Credentials("victim", "guess" + std::to_string(i))));
        ASSERT_TRUE(code == 2005 || code == 2010) << code;
        if (code == 2005) ++guessesHeard;
    }
    EXPECT_EQ(guessesHeard, 6) << "five free failures, then one after each delay";
    EXPECT_EQ(ErrCode(client.PostJson("/login", Credentials("victim", "secret1"))), 2010)
        << "not even the right password is checked during the delay";
    server.Advance(1);
    EXPECT_EQ(ErrCode(client.PostJson("/login", Credentials("victim", "guess"))), 2005);
    EXPECT_EQ(ErrCode(client.PostJson("/login", Credentials("victim", "secret1"))), 2010);
    server.Advance(1);
    EXPECT_EQ(ErrCode(client.PostJson("/login", Credentials("victim", "secret1"))), 2010) << "the delay doubled";
    server.Advance(1);
    HttpAnswer right = client.PostJson("/login", Credentials("victim", "secret1"));
    EXPECT_EQ(ErrCode(right), 0) << right.body;
    EXPECT_TRUE(right.json.contains("access_token"));
    EXPECT_EQ(ErrCode(client.PostJson("/login", Credentials("victim", "guess"))), 2005) << "success starts afresh";
}

TEST_F(Hardening, OneAddressGuessingManyAccountsAndRegisteringManyIsSlowedDown) {
    ASSERT_FALSE(RegisterUser(client, "bystander").empty());
    int heard = 0;
    for (int i = 0; i < 40; ++i) {
        if (ErrCode(client.PostJson("/login", Credentials("nobody" + std::to_string(i), "pass"))) == 2004) ++heard;
    }
    EXPECT_EQ(heard, 21) << "twenty free failures per address, then one after each delay";
    EXPECT_EQ(ErrCode(client.PostJson("/login", Credentials("bystander", "secret1"))), 2010);
    server.Advance(3600);
    EXPECT_EQ(ErrCode(client.PostJson("/login", Credentials("bystander", "secret1"))), 0);

    int registered = 0;
    for (int i = 0; i < 30; ++i) registered += RegisterUser(client, "many" + std::to_string(i)).empty() ? 0 : 1;
    EXPECT_EQ(registered, 21) << "twenty free registrations per address, then one after each delay";
    EXPECT_EQ(ErrCode(client.PostJson(
                  "/register",
                  {{"account", "onemore"}, {"password", "secret1"}, {"sex", 1}, {"birth", "1990"}, {"education", 1}})),
              2010);
}

// With the real Argon2id cost, 400 wrong logins from 40 connections (120 without the limits):
// each gets an answer (the
// password heard, a wait, or "busy" once the password pool's queue is full), the other requests
// are answered meanwhile, and the right password works once the wait is over. The latencies
// are bench_server_login_flood's figure.
TEST(HardeningFlood, FourHundredWrongLoginsAreAllAnsweredAndTheOtherRequestsGoOn) {
    for (bool throttled : {true, false}) {
        SCOPED_TRACE(throttled ? "with the sign-in limits" : "without them");
        TestServer server("", [throttled](ServerSettings& settings) {
            settings.passwordCost = Credentials::Cost::Interactive;
            settings.passwordQueue = 8;
            if (!throttled) settings.signInAttempts = 1000000;
        });
        ASSERT_TRUE(server.Started()) << server.Started().Error();
        HttpsClient client = server.Client();
        std::string token = RegisterUser(client, "measured");
        ASSERT_FALSE(token.empty());
        std::atomic<int> heard{0}, waited{0}, busy{0};
        std::vector<std::thread> flood;
        // Without the limits every login is hashed: fewer of them, or the test would take long.
        const int perConnection = throttled ? 10 : 3;
        for (int c = 0; c < 40; ++c) {
            flood.emplace_back([&]() {
                HttpsClient attacker = server.Client();
                for (int i = 0; i < perConnection; ++i) {
                    int code = ErrCode(attacker.PostJson("/login", Credentials("measured", "wrong")));
                    ++(code == 2005 ? heard : code == 2010 ? waited : code == 5001 ? busy : heard);
                    if (code != 2005 && code != 2010 && code != 5001) ADD_FAILURE() << "answer " << code;
                }
            });
        }
        for (int i = 0; i < 20; ++i) {
            EXPECT_EQ(ErrCode(client.PostJson("/update", {{"version", ""}}, token)), 0);
            EXPECT_EQ(ErrCode(client.PostJson("/statistic/total", {{"game_index", 0}}, token)), 0);
        }
        for (auto& thread : flood) thread.join();
        EXPECT_EQ(heard + waited + busy, 40 * perConnection);
        if (throttled) {
            EXPECT_LT(heard.load(), 20) << "the guesses stop near the account's five free failures";
            EXPECT_EQ(ErrCode(client.PostJson("/login", Credentials("measured", "secret1"))), 2010);
            server.Advance(900);
        } else {
            EXPECT_GT(busy.load(), 0) << "the password queue is bounded";
        }
        EXPECT_EQ(ErrCode(client.PostJson("/login", Credentials("measured", "secret1"))), 0);
    }
}

TEST_F(Hardening, CrashReportsFromOneAddressAreRateLimitedAndKeptWithinTheQuota) {
    const std::string trace(40 * 1024, 't');
    int stored = 0, refused = 0;
    for (int i = 0; i < 40; ++i) {
        int code = ErrCode(client.PostJson("/crash", {{"log", "boom " + std::to_string(i)}, {"stack_trace", trace}}));
        if (code == 0) ++stored;
        if (code == 1005) ++refused;
    }
    EXPECT_EQ(stored, 31) << "thirty free reports, then one after each delay";
    EXPECT_EQ(refused, 9);
    auto reports = server.Server().Store().RecentReports("crash", 100);
    ASSERT_TRUE(reports);
    ASSERT_EQ(reports->size(), 31u);
    EXPECT_EQ(reports->front().detail.size(), 32u * 1024) << "a stack trace is kept up to the size cap";
}

TEST(HardeningQuota, TheOldestReportsMakeRoomForNewOnes) {
    TestServer server("", [](ServerSettings& settings) {
        settings.reportQuotaBytes = 1 << 20;
        settings.reportsPerAddress = 1000;
    });
    ASSERT_TRUE(server.Started()) << server.Started().Error();
    HttpsClient client = server.Client();
    const std::string trace(30 * 1024, 't');
    for (int i = 0; i < 50; ++i) {
        ASSERT_EQ(ErrCode(client.PostJson("/log", {{"type", i}, {"message", "m"}, {"remark", trace}})), 0);
    }
    auto reports = server.Server().Store().RecentReports("log", 1000);
    ASSERT_TRUE(reports);
    EXPECT_LE(reports->size() * trace.size(), size_t{1} << 20) << "within the quota";
    EXPECT_GE(reports->size(), 30u);
    EXPECT_EQ(reports->front().type, 49) << "the newest stays";
    EXPECT_EQ(reports->back().type, 50 - static_cast<int64_t>(reports->size())) << "the oldest went first";
}

/// Raw bytes over TLS to the REST port, and the answer's status line and body.
std::pair<int, std::string> SendRaw(TestServer& server, const std::string& bytes) {
    net::io_context io;
    ssl::context tls(ssl::context::tls_client);
    tls.load_verify_file(server.CaFile());
    beast::ssl_stream<beast::tcp_stream> stream(io, tls);
    SSL_set_tlsext_host_name(stream.native_handle(), "localhost");
    beast::error_code ec;
    beast::get_lowest_layer(stream).connect(
        tcp::endpoint(net::ip::make_address("127.0.0.1"), static_cast<unsigned short>(server.RestPort())), ec);
    if (!ec) stream.handshake(ssl::stream_base::client, ec);
    if (!ec) net::write(stream, net::buffer(bytes), ec);
    if (ec) return {0, ec.message()};
    beast::flat_buffer buffer;
    http::response<http::string_body> response;
    beast::get_lowest_layer(stream).expires_after(std::chrono::seconds(10));
    http::read(stream, buffer, response, ec);
    if (ec) return {0, ec.message()};
    return {response.result_int(), response.body()};
}

TEST_F(Hardening, MalformedFramingIsAnsweredBeforeTheConnectionCloses) {
    struct Case {
        const char* what;
        std::string bytes;
        int status;
        int errcode = 1006;
    } cases[] = {
        {"not HTTP", "\x01\x02 hello\r\n\r\n", 400},
        {"a bad header line", "POST /login HTTP/1.1\r\nHost: x\r\nNo colon here\r\n\r\n", 400},
        {"a bad content length", "POST /login HTTP/1.1\r\nHost: x\r\nContent-Length: -5\r\n\r\n", 400},
        {"a bad chunk", "POST /login HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", 400},
        {"a header too large", "POST /login HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(20000, 'a') + "\r\n\r\n",
         431},
        {"a declared body over the limit", "POST /crash HTTP/1.1\r\nHost: x\r\nContent-Length: 5000000\r\n\r\n{", 413,
         1002},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto [status, body] = SendRaw(server, c.bytes);
        EXPECT_EQ(status, c.status) << body;
        EXPECT_EQ(ParseJson(body).value("errcode", 0), c.errcode) << body;
    }
    EXPECT_EQ(ErrCode(client.Post("/update", "{}")), 0) << "the server goes on";
}

} // namespace
} // namespace train::testing
