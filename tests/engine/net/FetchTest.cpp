#include "support/TestTlsServer.h"

#include "core/Engine.h"
#include "net/CurlFetchTransport.h"
#include "net/Fetch.h"
#include "net/TlsSettings.h"
#include "platform/Files.h"
#include "testing/FakeFetch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace engine;
namespace fs = std::filesystem;

namespace {

// Waits (bounded) for a download started outside a routine.
FetchResult Await(const AsyncOp<FetchResult>& op) {
    for (int i = 0; i < 1000 && !op.state->IsDone(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(op.state->IsDone());
    std::lock_guard lock(op.state->mutex);
    return op.state->value.value_or(FetchResult{});
}

class FetchTest : public ::testing::Test {
protected:
    void SetUp() override {
        TlsSettings::SetCaFile(server.CaFile());
        dir = fs::temp_directory_path() / ("fetch-test-" + std::to_string(::getpid()));
        fs::create_directories(dir / "with space");
        Fetch::AllowLocalFolder(dir / "with space");
    }
    void TearDown() override {
        TlsSettings::ClearCaFile();
        fs::remove_all(dir);
    }
    testnet::TestTlsServer server;
    fs::path dir;
};

TEST_F(FetchTest, DownloadsFilesAndHttpsAddresses) {
    const Bytes png = {0x89, 'P', 'N', 'G', 0, 1, 2, 255};
    ASSERT_TRUE(Files::WriteAllBytes(dir / "with space" / "a.png", png));
    server.SetFile("b.png", png);

    FetchResult file = Await(Fetch::Get("file://" + (dir / "with%20space" / "a.png").string()));
    EXPECT_EQ(file.kind, FetchKind::Success) << file.error;
    EXPECT_EQ(file.bytes, png);

    FetchResult https = Await(Fetch::Get(server.HttpsUrl("/files/b.png")));
    EXPECT_EQ(https.kind, FetchKind::Success) << https.error;
    EXPECT_EQ(https.httpStatus, 200);
    EXPECT_EQ(https.bytes, png);
}

TEST_F(FetchTest, ClassifiesFailures) {
    struct Case {
        const char* name;
        std::string url;
        FetchKind kind;
        int status;
    };
    const Case cases[] = {
        {"missing file", "file://" + (dir / "with%20space" / "none.png").string(), FetchKind::ConnectionError, 0},
        {"http error", server.HttpsUrl("/files/none.png"), FetchKind::HttpError, 404},
        {"refused", "https://127.0.0.1:" + std::to_string(testnet::TestTlsServer::ClosedPort()) + "/x",
         FetchKind::ConnectionError, 0},
        {"unsupported scheme", "ftp://127.0.0.1/x", FetchKind::ProtocolError, 0},
        {"not an address", "Sprites/a.png", FetchKind::ProtocolError, 0},
    };
    for (const auto& c : cases) {
        FetchResult r = Await(Fetch::Get(c.url));
        EXPECT_EQ(r.kind, c.kind) << c.name << ": " << r.error;
        EXPECT_EQ(r.httpStatus, c.status) << c.name;
        EXPECT_FALSE(r.error.empty()) << c.name;
    }
}

TEST_F(FetchTest, OnlyHttpsAndTheAllowedFoldersAreFetchedAndBodiesAreCapped) {
    const Bytes png = {0x89, 'P', 'N', 'G'};
    ASSERT_TRUE(Files::WriteAllBytes(dir / "secret.png", png));
    server.SetFile("b.png", png);
    const std::string plain = "http://127.0.0.1:" + std::to_string(server.Port()) + "/files/b.png";
    struct Case {
        const char* name;
        std::string url;
    } refused[] = {
        {"plain http", plain},
        {"a file outside the allowed folders", "file://" + (dir / "secret.png").string()},
        {"a way out of an allowed folder", "file://" + (dir / "with%20space" / ".." / "secret.png").string()},
        {"an escaped way out", "file://" + (dir / "with%20space").string() + "/%2E%2E/secret.png"},
        {"a file address with a host", "file://localhost" + (dir / "secret.png").string()},
        {"a redirect to plain http", server.HttpsUrl("/redirect/" + plain)},
    };
    for (const auto& c : refused) {
        FetchResult r = Await(Fetch::Get(c.url));
        EXPECT_EQ(r.kind, FetchKind::ProtocolError) << c.name << ": " << r.error;
        EXPECT_NE(r.error.find(c.url.rfind("https", 0) == 0 ? "http" : "Unsupported address"), std::string::npos)
            << c.name << ": " << r.error;
        EXPECT_TRUE(r.bytes.empty()) << c.name;
    }
    FetchResult redirected = Await(Fetch::Get(server.HttpsUrl("/redirect/" + server.HttpsUrl("/files/b.png"))));
    EXPECT_EQ(redirected.kind, FetchKind::Success) << "a redirect to https is followed: " << redirected.error;

    server.SetFile("big.png", Bytes(64 * 1024, 7));
    FetchResult capped = CurlFetchTransport::Download({server.HttpsUrl("/files/big.png"), 0, 16 * 1024});
    EXPECT_EQ(capped.kind, FetchKind::ProtocolError);
    EXPECT_NE(capped.error.find("larger than 16384 bytes"), std::string::npos) << capped.error;
    EXPECT_TRUE(capped.bytes.empty());
}

TEST_F(FetchTest, UntrustedCertificateIsAConnectionError) {
    TlsSettings::SetCaFile("");
    server.SetFile("b.png", {1, 2, 3});
    FetchResult r = Await(Fetch::Get(server.HttpsUrl("/files/b.png")));
    EXPECT_EQ(r.kind, FetchKind::ConnectionError);
    EXPECT_TRUE(r.bytes.empty());
}

Routine Download(std::string url, std::vector<FetchResult>* results) { results->push_back(co_await Fetch::Get(url)); }

TEST(FetchRoutine, ResumesOnTheFrameAfterTheDownloadCompletes) {
    auto fake = std::make_shared<FakeFetchTransport>();
    Fetch::SetTransport(fake);
    fake->ScriptBytes("https://h/a.png", {7, 8});
    fake->Hold("https://h/a.png");
    {
        EngineDef def;
        def.clock = std::make_unique<FakeClock>();
        def.dataDir = fs::temp_directory_path() / ("fetch-routine-" + std::to_string(::getpid()));
        def.headless = true;
        Engine engine(std::move(def));
        std::vector<FetchResult> results;
        engine.Routines().Start(&results, Download("https://h/a.png", &results));
        engine.Frame();
        engine.Frame();
        EXPECT_TRUE(results.empty()); // held: still waiting
        fake->Release("https://h/a.png");
        EXPECT_TRUE(results.empty()); // completion never resumes a routine outside the frame loop
        engine.Frame();
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].kind, FetchKind::Success);
        EXPECT_EQ(results[0].bytes, (Bytes{7, 8}));
        fs::remove_all(engine.DataDir());
    }
    Fetch::SetTransport(nullptr);
}

} // namespace
