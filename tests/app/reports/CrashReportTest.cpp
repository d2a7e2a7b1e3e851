// Errors and failures of the log as crash reports: which messages go, their one-line form
// without credentials, bursts sent once with a count, and reports kept while offline.
#include "Scripts/Utils/CrashReports.h"

#include "Scripts/Client/UserInfo.h"
#include "Scripts/Define.h"
#include "Scripts/MessagePanel.h"
#include "Scripts/Network/Restful.h"
#include "Scripts/Network/UploadOutbox.h"
#include "Scripts/Utils/Singleton.h"
#include "Scripts/Utils/Utils.h"
#include "core/Log.h"
#include "testing/FakeHttp.h"
#include "testing/FakeServices.h"
#include "testing/Harness.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <thread>

namespace {

using engine::FakeHttpReply;

constexpr const char* TOKEN = "tok-9f8e7d6c5b4a";

class CrashReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        Define::ResetForTests();
        Define::RESTFUL_URL = "https://api.test/";
        UserInfo::Instance()->SetAccount("ann");
        UserInfo::Instance()->SetAccessToken(TOKEN);
        Restful::Instance()->SetAuthorization(std::string("Bearer ") + TOKEN);
        fakes.http->SetDefault(FakeHttpReply::Status(200, "{}"));
        ASSERT_TRUE(Utils::Instance());
    }
    void TearDown() override {
        Settle();
        Define::ResetForTests();
    }
    void Settle() {
        for (int i = 0, idle = 0; i < 1000 && idle < 10; ++i) {
            harness.StepFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            idle = Restful::Instance()->PendingCount() == 0 ? idle + 1 : 0;
        }
    }
    std::vector<engine::JsonValue> Reports() const {
        std::vector<engine::JsonValue> bodies;
        for (const auto& request : fakes.http->RequestsTo(Define::API_Crash))
            bodies.push_back(*engine::ParseJson(request.body));
        return bodies;
    }

    engine::FakeServices fakes;
    engine::Harness harness{{.echoLog = false}};
};

TEST_F(CrashReportTest, OnlyErrorsAndFailuresGoAndTheHomeScreenShowsNothing) {
    engine::Log::Info("fine");
    engine::Log::Warning("careful");
    engine::Log::Assertion("Assertion failed: x");
    engine::Log::Error("boom in get_HasShutdownStarted");
    engine::Log::Error("first\nsecond\r\nthird");
    engine::Log::Failure("thrown", "at A\nat B");
    Settle();

    auto reports = Reports();
    ASSERT_EQ(reports.size(), 2u);
    // Each report goes on a request of its own: they may arrive in either order.
    if (reports[0]["log"] == "thrown") std::swap(reports[0], reports[1]);
    EXPECT_EQ(reports[0].dump().rfind(R"({"log":"first\\nsecond\\nthird","stack_trace":)", 0), 0u) << reports[0].dump();
    EXPECT_EQ(reports[0]["stack_trace"].get<std::string>().find('\n'), std::string::npos);
    EXPECT_EQ(reports[1]["log"], "thrown");
    EXPECT_EQ(reports[1]["stack_trace"], "at A\\nat B");
    EXPECT_FALSE(MessagePanel::IsShow());
    EXPECT_TRUE(UploadOutbox::Entries().empty()); // delivered, so gone from the outbox
}

TEST_F(CrashReportTest, NoReportCarriesACredential) {
    engine::Log::Error(std::string("request failed with Authorization: Bearer ") + TOKEN);
    engine::Log::Error(R"(body {"account":"ann","password":"hunter22","refresh_token":"r-1"})");
    engine::Log::Failure("login?password=secret&user=ann", std::string("token=") + TOKEN);
    engine::Log::Error("Basic YW5uOmh1bnRlcjIy rejected");
    Settle();

    const auto requests = fakes.http->RequestsTo(Define::API_Crash);
    ASSERT_EQ(requests.size(), 4u);
    for (const auto& request : requests) {
        for (const auto& [name, value] : request.headers) EXPECT_NE(name, "Authorization") << value;
        for (const char* secret : {TOKEN, "hunter22", "r-1", "secret", "YW5uOmh1bnRlcjIy"})
            EXPECT_EQ(request.body.find(secret), std::string::npos) << request.body;
    }
    const bool accountKept = std::any_of(requests.begin(), requests.end(), [](const engine::HttpRequest& request) {
        return request.body.find("\\\"account\\\":\\\"ann\\\"") != std::string::npos;
    });
    EXPECT_TRUE(accountKept) << "what is no secret stays";
}

TEST_F(CrashReportTest, ABurstOfTheSameErrorIsSentOnceThenOnceWithItsCount) {
    for (int i = 0; i < 50; ++i) {
        engine::Log::Error("loop error");
        if (i % 10 == 0) engine::Log::Error("other error");
    }
    Settle();
    ASSERT_EQ(Reports().size(), 2u);

    harness.Clock().AddRealTime(CrashReports::BURST_SECONDS);
    Settle();
    auto reports = Reports();
    ASSERT_EQ(reports.size(), 4u);
    std::map<std::string, int> counts;
    for (std::size_t i = 2; i < reports.size(); ++i) counts[reports[i]["log"]] = reports[i]["count"];
    EXPECT_EQ(counts["loop error"], 49);
    EXPECT_EQ(counts["other error"], 4);

    // A quiet window ends the burst; the next error goes at once again.
    harness.Clock().AddRealTime(CrashReports::BURST_SECONDS);
    Settle();
    engine::Log::Error("loop error");
    Settle();
    reports = Reports();
    ASSERT_EQ(reports.size(), 5u);
    EXPECT_FALSE(reports[4].contains("count"));
}

TEST_F(CrashReportTest, ManyDifferentErrorsAreSummedUpBeyondTheLimit) {
    for (std::size_t i = 0; i < CrashReports::MAX_BURSTS + 15; ++i) engine::Log::Error("error " + std::to_string(i));
    Settle();
    EXPECT_EQ(Reports().size(), CrashReports::MAX_BURSTS);
    harness.Clock().AddRealTime(CrashReports::BURST_SECONDS);
    Settle();
    const auto reports = Reports();
    ASSERT_EQ(reports.size(), CrashReports::MAX_BURSTS + 1);
    EXPECT_NE(reports.back()["log"].get<std::string>().find("15 more error reports"), std::string::npos);
}

TEST_F(CrashReportTest, OfflineReportsWaitInTheOutboxAndGoOnceWithoutASignIn) {
    fakes.http->Script(Define::API_Crash, FakeHttpReply::Failure("network down"));
    fakes.http->Script(Define::API_Crash, FakeHttpReply::Status(200, "{}"));
    engine::Log::Error("offline error");
    Settle();
    ASSERT_EQ(UploadOutbox::Entries().size(), 1u);

    // A new process, signed out, online again.
    harness.RestartEngine();
    UserInfo::Instance()->SetAccessToken("");
    UploadOutbox::Deliver();
    Settle();
    UploadOutbox::Deliver();
    Settle();
    const auto reports = Reports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1]["log"], "offline error");
    EXPECT_TRUE(UploadOutbox::Entries().empty());
}

TEST_F(CrashReportTest, TheExplicitLogReportIsSentWithoutCredentials) {
    Utils::Log(3, std::string("token=") + TOKEN, "remark");
    Settle();
    const auto requests = fakes.http->RequestsTo(Define::API_Log);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(*engine::ParseJson(requests[0].body),
              engine::JsonValue::parse(R"({"type":3,"message":"token=***","remark":"remark"})"));
    for (const auto& [name, value] : requests[0].headers) EXPECT_NE(name, "Authorization");
}

} // namespace
