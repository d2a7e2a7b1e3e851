#include "Scripts/Network/UploadOutbox.h"

#include "Scripts/Define.h"
#include "Scripts/Utils/Singleton.h"
#include "engine/testing/FakeHttp.h"
#include "engine/testing/FakeServices.h"
#include "engine/testing/Harness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using engine::FakeHttpReply;

class UploadOutboxTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SingletonBase::ResetAllForTests();
        Define::ResetForTests();
        Define::RESTFUL_URL = "https://api.test/";
        UploadOutbox::ResetForTests();
    }
    void TearDown() override {
        Settle();
        UploadOutbox::ResetForTests();
        SingletonBase::ResetAllForTests();
        Define::ResetForTests();
    }
    /// Steps frames until no request is on its way (bounded).
    void Settle() {
        for (int i = 0, idle = 0; i < 1000 && idle < 10; ++i) {
            harness.StepFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            idle = Restful::Instance()->PendingCount() == 0 ? idle + 1 : 0;
        }
    }
    /// Replies to the uploads in this order; the last one repeats.
    void Replies(std::initializer_list<FakeHttpReply> replies) {
        for (const auto& reply : replies)
            fakes.http->Script("statistic/create", reply);
    }
    std::vector<int> SentRuns() const {
        std::vector<int> runs;
        for (const auto& request : fakes.http->RequestsTo("statistic/create"))
            runs.push_back((*engine::ParseJson(request.body))["run"].get<int>());
        return runs;
    }
    void Send(int run, std::vector<engine::JsonValue>* answers = nullptr) {
        UploadOutbox::Send("statistic/create", {{"run", run}}, [answers](engine::JsonValue r) {
            if (answers) answers->push_back(std::move(r));
        });
        Settle();
    }

    engine::FakeServices fakes;
    engine::Harness harness{{.echoLog = false}};
};

TEST_F(UploadOutboxTest, FailedUploadsStayUntilALaterSuccessDeliversThemOldestFirstOnce) {
    Replies({FakeHttpReply::NoConnection(), FakeHttpReply::Status(200, R"({"errcode":2001,"msg":"sign in"})"),
             FakeHttpReply::Status(200, R"({"score":1})")});
    std::vector<engine::JsonValue> answers;
    Send(1, &answers);
    Send(2, &answers);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0]["errcode"], 404);
    EXPECT_EQ(answers[1]["msg"], "sign in");
    ASSERT_EQ(UploadOutbox::Entries().size(), 2u);
    EXPECT_EQ(UploadOutbox::Entries()[0]["body"]["run"], 1);

    Send(3, &answers);
    EXPECT_EQ(SentRuns(), (std::vector<int>{1, 2, 3, 1, 2}));
    EXPECT_TRUE(UploadOutbox::Entries().empty());
    EXPECT_FALSE(fakes.settings->Has(UploadOutbox::PP_UploadOutbox));
}

TEST_F(UploadOutboxTest, DeliveryStopsAtTheFirstFailureAndKeepsTheRest) {
    Replies({FakeHttpReply::NoConnection(), FakeHttpReply::NoConnection(), FakeHttpReply::Status(500, "oops"),
             FakeHttpReply::Status(200, R"({"errcode":0})")});
    Send(1);
    Send(2);
    UploadOutbox::Deliver();
    Settle();
    EXPECT_EQ(SentRuns(), (std::vector<int>{1, 2, 1}));
    ASSERT_EQ(UploadOutbox::Entries().size(), 2u);

    UploadOutbox::Deliver();
    UploadOutbox::Deliver(); // a second call while one runs sends nothing twice
    Settle();
    EXPECT_EQ(SentRuns(), (std::vector<int>{1, 2, 1, 1, 2}));
    EXPECT_TRUE(UploadOutbox::Entries().empty());
}

TEST_F(UploadOutboxTest, AnyRequestTheServerAcceptsSendsWhatWaits) {
    Replies({FakeHttpReply::NoConnection(), FakeHttpReply::Status(200, R"({"errcode":0})")});
    Send(1);
    fakes.http->Script("login", FakeHttpReply::Status(200, R"({"errcode":2005,"msg":"wrong password"})"));
    fakes.http->Script("login", FakeHttpReply::Status(200, R"({"access_token":"t"})"));
    for (int attempt = 0; attempt < 2; ++attempt) {
        Restful::Instance()->RequestAsync("login", {{"account", "a"}}, [](engine::JsonValue) {});
        Settle();
    }
    EXPECT_EQ(SentRuns(), (std::vector<int>{1, 1}));
    EXPECT_TRUE(UploadOutbox::Entries().empty());
}

TEST_F(UploadOutboxTest, AnUnreadableStoredOutboxIsKeptAsideAndNewUploadsStillGo) {
    fakes.settings->SetString(UploadOutbox::PP_UploadOutbox, "[{\"id\":1,");
    fakes.http->Script("statistic/create", FakeHttpReply::NoConnection());
    Send(7);
    EXPECT_EQ(fakes.settings->GetString(UploadOutbox::PP_UploadOutboxUnreadable), "[{\"id\":1,");
    ASSERT_EQ(UploadOutbox::Entries().size(), 1u);
    EXPECT_EQ(UploadOutbox::Entries()[0]["body"]["run"], 7);
}

TEST(UploadOutboxFailure, ErrcodeAboveZeroIsAFailure) {
    const struct {
        const char* answer;
        bool failure;
    } cases[] = {{R"({})", false},           {R"({"errcode":0})", false},    {R"({"errcode":null})", false},
                 {R"({"errcode":1})", true}, {R"({"errcode":"404"})", true}, {R"([1])", true}};
    for (const auto& c : cases)
        EXPECT_EQ(UploadOutbox::IsFailure(*engine::ParseJson(c.answer)), c.failure) << c.answer;
}

} // namespace
