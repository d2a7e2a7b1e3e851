/*
 * Sends numbered runs through the upload queue over a fake transport and checks what goes out, for
 * which account, and what stays stored. A test scripts the replies for "statistic/create", calls
 * Send, which steps frames until the network is idle, and compares Sent() with an expected order
 * such as "1@ann". Retry pauses are passed by stepping the harness clock, not by waiting. The
 * sign-in lives in process-wide singletons, so the fixture signs in anew before a test. The last
 * test needs no engine and checks how answers are classified.
 */
#include "Scripts/Network/UploadOutbox.h"

#include "Scripts/Client/UserInfo.h"
#include "Scripts/Define.h"
#include "Scripts/Utils/Singleton.h"
#include "platform/Files.h"
#include "testing/FakeHttp.h"
#include "testing/FakeServices.h"
#include "testing/Harness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using engine::FakeHttpReply;
namespace fs = std::filesystem;

class UploadOutboxTest : public ::testing::Test {
protected:
    void SetUp() override {
        Define::ResetForTests();
        Define::RESTFUL_URL = "https://api.test/";
        SignIn("ann");
    }
    void TearDown() override {
        // A request still on its way would otherwise see the settings reset underneath it.
        Settle();
        Define::ResetForTests();
    }
    /// What a sign-in leaves: the account, its token and the Authorization header.
    void SignIn(const std::string& account) {
        UserInfo::Instance()->SetAccount(account);
        UserInfo::Instance()->SetAccessToken("token-" + account);
        Restful::Instance()->SetAuthorization("Bearer token-" + account);
    }
    /// Steps frames until no request is on its way (bounded).
    void Settle() {
        // `idle` counts frames in a row with nothing pending and falls back to 0 when a request
        // appears. Ten are required because an answer may start the next upload shortly after. The
        // sleep gives the worker threads real time, and the frame limit keeps a stuck request from
        // hanging the test.
        for (int i = 0, idle = 0; i < 1000 && idle < 10; ++i) {
            harness.StepFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            idle = Restful::Instance()->PendingCount() == 0 ? idle + 1 : 0;
        }
    }
    void Replies(std::initializer_list<FakeHttpReply> replies) {
        // Replies are used in order and the last one goes on answering: the first test scripts
        // three for five requests.
        for (const auto& reply : replies) fakes.http->Script("statistic/create", reply);
    }
    static std::string Header(const engine::HttpRequest& request, const std::string& name) {
        for (const auto& [key, value] : request.headers)
            if (key == name) return value;
        return {};
    }
    /// The runs sent, in order, each as "run@Authorization".
    std::vector<std::string> Sent() const {
        std::vector<std::string> runs;
        // "Bearer token-" has 13 characters, so "Bearer token-ann" is cut to "ann". Without the
        // header the text is empty and substr(13) throws std::out_of_range.
        for (const auto& request : fakes.http->RequestsTo("statistic/create"))
            runs.push_back(std::to_string((*engine::ParseJson(request.body))["run"].get<int>()) + "@" +
                           Header(request, "Authorization").substr(13));
        return runs;
    }
    void Send(int run, std::vector<engine::JsonValue>* answers = nullptr) {
        UploadOutbox::Send("statistic/create", {{"run", run}}, [answers](engine::JsonValue r) {
            if (answers) answers->push_back(std::move(r));
        });
        Settle();
    }
    fs::path Folder() const { return harness.DataDir() / UploadOutbox::FOLDER; }

    // Members are destroyed in reverse order, so the harness goes first, while the fakes it uses
    // still exist. Keep this order.
    engine::FakeServices fakes;
    engine::Harness harness{{.echoLog = false}};
};

TEST_F(UploadOutboxTest, FailedUploadsWaitForALaterSuccessAndGoOldestFirstOnceWithTheirKey) {
    Replies({FakeHttpReply::NoConnection(), FakeHttpReply::Status(500, "oops"),
             FakeHttpReply::Status(200, R"({"score":1})")});
    std::vector<engine::JsonValue> answers;
    Send(1, &answers);
    Send(2, &answers);
    // The caller hears of a failure at once, although the upload stays stored. Run 2 was tried
    // right after run 1 found no connection: the pause holds back waiting entries, not a new run.
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0]["errcode"], 404);
    ASSERT_EQ(UploadOutbox::Entries().size(), 2u);
    EXPECT_EQ(UploadOutbox::Entries()[0]["body"]["run"], 1);
    EXPECT_EQ(UploadOutbox::Entries()[0]["account"], "ann");

    harness.StepSeconds(UploadOutbox::MAX_RETRY_SECONDS); // the retry comes by itself
    Settle();
    Send(3, &answers);
    EXPECT_EQ(Sent(), (std::vector<std::string>{"1@ann", "2@ann", "1@ann", "2@ann", "3@ann"}));
    EXPECT_TRUE(UploadOutbox::Entries().empty());
    // Each upload keeps its key on every try; two uploads never share one.
    const auto requests = fakes.http->RequestsTo("statistic/create");
    // Requests 0 and 2 carry run 1, requests 1 and 3 carry run 2. The repeated key lets a server
    // recognise a retry of an upload it has already handled.
    EXPECT_EQ(Header(requests[0], "Idempotency-Key"), Header(requests[2], "Idempotency-Key"));
    EXPECT_EQ(Header(requests[1], "Idempotency-Key"), Header(requests[3], "Idempotency-Key"));
    EXPECT_NE(Header(requests[0], "Idempotency-Key"), Header(requests[1], "Idempotency-Key"));
    EXPECT_EQ(Header(requests[0], "Idempotency-Key").size(), 36u);
}

TEST_F(UploadOutboxTest, AnyRequestTheServerAcceptsEndsThePauseAndSendsWhatWaits) {
    Replies({FakeHttpReply::NoConnection(), FakeHttpReply::Status(200, R"({"errcode":0})")});
    Send(1);
    UploadOutbox::Deliver(); // within the pause after no connection: nothing goes
    Settle();
    EXPECT_EQ(Sent().size(), 1u);
    // By the table in the last test 2001 is a failure and an answer without errcode is not, so the
    // second of these is the accepted one.
    fakes.http->Script("enter", FakeHttpReply::Status(200, R"({"errcode":2001,"msg":"sign in"})"));
    fakes.http->Script("enter", FakeHttpReply::Status(200, R"({"analyze":0})"));
    for (int attempt = 0; attempt < 2; ++attempt) {
        Restful::Instance()->RequestAsync("enter", {{"os", 1}}, [](engine::JsonValue) {});
        Settle();
    }
    EXPECT_EQ(Sent(), (std::vector<std::string>{"1@ann", "1@ann"}));
    EXPECT_TRUE(UploadOutbox::Entries().empty());
}

TEST_F(UploadOutboxTest, AnEntryIsSentOnlyForItsOwnAccountWithItsCurrentAuthorization) {
    Replies({FakeHttpReply::NoConnection(), FakeHttpReply::Status(200, R"({"score":1})")});
    Send(1);
    SignIn("bob");
    // Run 2 succeeds, yet run 1 stays behind because it belongs to ann and bob is signed in. The
    // explicit Deliver below must not send it either.
    Send(2);
    UploadOutbox::Deliver();
    Settle();
    EXPECT_EQ(Sent(), (std::vector<std::string>{"1@ann", "2@bob"}));
    ASSERT_EQ(UploadOutbox::Entries().size(), 1u);

    SignIn("ann");
    UploadOutbox::Deliver();
    Settle();
    EXPECT_EQ(Sent(), (std::vector<std::string>{"1@ann", "2@bob", "1@ann"}));
    EXPECT_TRUE(UploadOutbox::Entries().empty());

    // The 200 scripted above would go on answering. Run 3 has to fail so that DropAccount finds an
    // entry to delete.
    fakes.http->Clear();
    fakes.http->Script("statistic/create", FakeHttpReply::NoConnection());
    Send(3);
    UserInfo::Instance()->Clear(); // signed out: nothing goes
    SignIn("bob");
    UploadOutbox::DropAccount("ann");
    EXPECT_TRUE(UploadOutbox::Entries().empty());
    EXPECT_TRUE(harness.HasLog(engine::LogKind::Warning, "was deleted"));
}

TEST_F(UploadOutboxTest, ARefusalForGoodIsSetAsideAndTheRestGoOn) {
    // In order: 1 and 2 find no connection, 1 is refused with 3001, 2 gets 5000, then 2 succeeds.
    // Status 200 alone does not mean accepted; the errcode decides.
    Replies({FakeHttpReply::NoConnection(), FakeHttpReply::NoConnection(),
             FakeHttpReply::Status(200, R"({"errcode":3001,"msg":"No such game."})"),
             FakeHttpReply::Status(200, R"({"errcode":5000,"msg":"busy"})"),
             FakeHttpReply::Status(200, R"({"score":2})")});
    Send(1);
    Send(2);
    harness.StepSeconds(UploadOutbox::MAX_RETRY_SECONDS);
    UploadOutbox::Deliver();
    Settle();
    // 1 is refused for good and set aside; 2 fails on the server and pauses; 1 never blocks 2.
    std::vector<std::string> sent = Sent();
    // A further retry of 2 may already have gone out in the stepped time, so just the first four
    // sends are compared here.
    ASSERT_GE(sent.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(sent.begin(), sent.begin() + 4),
              (std::vector<std::string>{"1@ann", "2@ann", "1@ann", "2@ann"}));
    ASSERT_EQ(UploadOutbox::AsideEntries().size(), 1u);
    EXPECT_EQ(UploadOutbox::AsideEntries()[0]["body"]["run"], 1);
    EXPECT_EQ(UploadOutbox::AsideEntries()[0]["answer"]["errcode"], 3001);
    EXPECT_TRUE(harness.HasLog(engine::LogKind::Warning, "for good"));

    harness.StepSeconds(UploadOutbox::FIRST_RETRY_SECONDS + 0.5); // the retry comes by itself
    Settle();
    EXPECT_EQ(Sent(), (std::vector<std::string>{"1@ann", "2@ann", "1@ann", "2@ann", "2@ann"}));
    EXPECT_TRUE(UploadOutbox::Entries().empty());
    EXPECT_EQ(UploadOutbox::AsideEntries().size(), 1u);
}

TEST_F(UploadOutboxTest, EachServerFailurePausesItsEntryLongerAndTheRetriesComeByThemselves) {
    Replies({FakeHttpReply::Status(503, "busy"), FakeHttpReply::Status(200, R"({"errcode":5000})"),
             FakeHttpReply::Status(200, R"({"errcode":5000})"), FakeHttpReply::Status(200, R"({"score":1})")});
    Send(1);
    Send(2);
    EXPECT_EQ(Sent().size(), 2u);
    harness.StepSeconds(UploadOutbox::FIRST_RETRY_SECONDS + 0.5); // both pauses end: 1 fails again
    Settle();
    EXPECT_EQ(Sent(), (std::vector<std::string>{"1@ann", "2@ann", "1@ann", "2@ann"}));
    ASSERT_EQ(UploadOutbox::Entries().size(), 1u);
    // With F for FIRST_RETRY_SECONDS, the second pause lasts 2F. After this step about F + 0.5 has
    // passed and the count stays at 4; the next step reaches 2F + 0.5 and the fifth send goes. Run
    // 2's success did not shorten it: a pause after a server failure belongs to its entry, unlike
    // the one after no connection.
    harness.StepSeconds(UploadOutbox::FIRST_RETRY_SECONDS + 0.5); // 1's second pause is twice as long
    Settle();
    EXPECT_EQ(Sent().size(), 4u);
    harness.StepSeconds(UploadOutbox::FIRST_RETRY_SECONDS);
    Settle();
    EXPECT_EQ(Sent().size(), 5u);
    EXPECT_TRUE(UploadOutbox::Entries().empty());
}

TEST_F(UploadOutboxTest, ADamagedEntryOrAnInterruptedWriteLosesNoOtherEntry) {
    fakes.http->Script("statistic/create", FakeHttpReply::NoConnection());
    Send(1);
    Send(2);
    // A kill while the third is written leaves a partial temporary file, never a partial entry.
    UploadOutbox::SetWriteFaultForTests([](const fs::path& file, std::string_view bytes) {
        std::string half(bytes.substr(0, bytes.size() / 2));
        engine::Files::WriteAllText(fs::path(file.string() + ".tmp-killed"), half);
        return false;
    });
    Send(3);
    harness.RestartEngine();
    // An upload is stored before it is sent, so run 3, which could not be stored, adds no request.
    EXPECT_EQ(fakes.http->RequestsTo("statistic/create").size(), 2u) << "the killed app sent nothing";
    // The first entry's file is damaged on disk.
    const auto files = [&] {
        std::vector<fs::path> found;
        for (const auto& e : fs::directory_iterator(Folder()))
            if (e.path().extension() == ".json") found.push_back(e.path());
        // A directory listing has no fixed order. File names sort in the order of sending, so
        // files[0] is run 1 and run 2 is the one that must survive.
        std::sort(found.begin(), found.end());
        return found;
    }();
    ASSERT_EQ(files.size(), 2u);
    engine::Files::WriteAllText(files[0], "{\"key\":\"a\",\"acc");

    // The broken file is set aside with its raw text, as there is no JSON left to keep.
    const engine::JsonValue entries = UploadOutbox::Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0]["body"]["run"], 2);
    ASSERT_EQ(UploadOutbox::AsideEntries().size(), 1u);
    EXPECT_EQ(UploadOutbox::AsideEntries()[0]["text"], "{\"key\":\"a\",\"acc");
    for (const auto& e : fs::directory_iterator(Folder()))
        EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();
}

TEST_F(UploadOutboxTest, TheOutboxIsCappedAndSaysWhatItDrops) {
    fakes.http->Script("statistic/create", FakeHttpReply::NoConnection());
    // With MAX_ENTRIES + 2 uploads the two oldest are dropped, which leaves run 3 in front and one
    // Error log per drop. A null callback is accepted.
    for (std::size_t run = 1; run <= UploadOutbox::MAX_ENTRIES + 2; ++run)
        UploadOutbox::Send("statistic/create", {{"run", int(run)}}, nullptr);
    Settle();
    const engine::JsonValue entries = UploadOutbox::Entries();
    ASSERT_EQ(entries.size(), UploadOutbox::MAX_ENTRIES);
    EXPECT_EQ(entries[0]["body"]["run"], 3);
    EXPECT_EQ(harness.LogsWith(engine::LogKind::Error, "is dropped").size(), 2u);
}

TEST_F(UploadOutboxTest, AnOlderVersionsOutboxBecomesTheSignedInAccounts) {
    // The stored list names no account, so its run goes to whoever is signed in, here ann. The
    // setting is removed afterwards, or the run would be imported again on the next read.
    fakes.settings->SetString(UploadOutbox::PP_UploadOutbox, R"([{"id":1,"url":"statistic/create","body":{"run":9}}])");
    const engine::JsonValue entries = UploadOutbox::Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0]["account"], "ann");
    EXPECT_EQ(entries[0]["body"]["run"], 9);
    EXPECT_FALSE(fakes.settings->Has(UploadOutbox::PP_UploadOutbox));

    // Text cut off in the middle cannot be imported. It adds no entry to the one from above and is
    // kept under a second setting instead of being lost.
    fakes.settings->SetString(UploadOutbox::PP_UploadOutbox, "[{\"id\":1,");
    EXPECT_EQ(UploadOutbox::Entries().size(), 1u);
    EXPECT_EQ(fakes.settings->GetString(UploadOutbox::PP_UploadOutboxUnreadable), "[{\"id\":1,");
}

TEST(UploadOutboxAnswers, FailuresAndFinalRefusals) {
    // `failure` means the upload is not done; `final` means sending it again cannot help, so it is
    // set aside. No row is final without being a failure. Close codes differ, as 1002 is final and
    // 1005 is not, so a range check would not do.
    const struct {
        const char* answer;
        bool failure;
        bool final;
    } cases[] = {
        {R"({})", false, false},
        {R"({"errcode":0})", false, false},
        {R"({"errcode":null})", false, false},
        {R"([1])", true, false},
        {R"({"errcode":"404"})", true, false}, // no connection, time limit
        {R"({"errcode":408})", true, false},
        {R"({"errcode":417})", true, false}, // a client failure (certificate, address)
        {R"({"errcode":500})", true, false},
        {R"({"errcode":2001})", true, false}, // the sign-in, not the run
        {R"({"errcode":1005})", true, false}, // too many requests
        {R"({"errcode":5000})", true, false},
        {R"({"errcode":5001})", true, false},
        {R"({"errcode":1000})", true, true}, // not JSON
        {R"({"errcode":1001})", true, true}, // a malformed field
        {R"({"errcode":1002})", true, true}, // too large
        {R"({"errcode":413})", true, true},  // too large, said by a proxy
        {R"({"errcode":3001})", true, true}, // the game left the catalogue
        {R"({"errcode":3002})", true, true}, // the history breaks the game's rules
    };
    for (const auto& c : cases) {
        const engine::JsonValue answer = *engine::ParseJson(c.answer);
        EXPECT_EQ(UploadOutbox::IsFailure(answer), c.failure) << c.answer;
        EXPECT_EQ(UploadOutbox::IsFinalRefusal(answer), c.final) << c.answer;
    }
}

} // namespace
