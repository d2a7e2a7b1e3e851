// The catalogue synchronisation against the real reference server, started as a process on free
// loopback ports with a fresh data folder.
#include "app/support/AppTestSupport.h"
#include "Scripts/CatalogueSync.h"
#include "Scripts/Define.h"
#include "Scripts/LoadingPanel.h"
#include "Scripts/MessagePanel.h"
#include "Scripts/Network/Restful.h"
#include "Scripts/Utils/Lang.h"
#include "Scripts/Utils/SystemManager.h"
#include "Scripts/Utils/Utils.h"
#include "net/TlsSettings.h"
#include "platform/Settings.h"
#include "testing/Harness.h"
#include "gfx/Sprite.h"
#include "gfx/Texture.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

// POSIX leaves the declaration of this variable to the program. It is handed to posix_spawn so
// that the server gets the test's own environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// Climbs from this source file through catalogue, app and tests to the project root, so the number
// of steps must change if the file moves to another depth.
const fs::path SOURCE_ROOT = fs::path(__FILE__).parent_path().parent_path().parent_path().parent_path();

/// The reference server as a child process; stopped with the object.
class ServerProcess {
public:
    // Returns once the server has announced its addresses or something has failed. Failures are
    // left in `problem` instead of being thrown, so a test has to check that it is empty before it
    // uses the ports.
    explicit ServerProcess(const fs::path& dataDir) {
        const std::string binary = (fs::path(TRAIN_BIN_DIR) / "train-server").string();
        if (!fs::exists(binary)) {
            problem = "no server binary at " + binary;
            return;
        }
        int out[2];
        if (pipe(out) != 0) {
            problem = "pipe failed";
            return;
        }
        // Port 0 makes the system choose a free port for each listener, so test runs do not
        // collide. The real numbers are known only from the server's output.
        std::vector<std::string> args = {binary,
                                         "--bind",
                                         "127.0.0.1",
                                         "--rest-port",
                                         "0",
                                         "--ws-port",
                                         "0",
                                         "--data-dir",
                                         dataDir.string(),
                                         "--catalogue",
                                         (SOURCE_ROOT / "server" / "catalogue").string(),
                                         "--quiet",
                                         "--password-cost",
                                         "minimal"};
        // The pointers lead into the strings of `args`, which must stay alive and unchanged until
        // posix_spawn returns. The list has to end with a null pointer.
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // In the child, standard output becomes the write end of the pipe, and the read end is
        // closed because only the parent reads.
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const int rc = posix_spawn(&pid_, binary.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // The parent gives up its own copy of the write end. While it stayed open, read() could
        // not report the end of the output if the server exited early.
        close(out[1]);
        if (rc != 0) {
            // The value of the pid is not defined after a failed spawn, so it is set back to -1
            // for the destructor.
            pid_ = -1;
            close(out[0]);
            problem = "cannot start " + binary;
            return;
        }
        ReadAddresses(out[0]);
        close(out[0]);
    }
    ~ServerProcess() {
        // kill() with pid 0 signals the whole process group, and with -1 every process it may
        // reach, so without a child nothing may be sent.
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        int status = 0;
        // Waits for the server to exit and collects its status, so no zombie stays behind and the
        // process no longer uses its data folder afterwards.
        waitpid(pid_, &status, 0);
    }

    // Empty when the server is up and its addresses are known; otherwise it holds the reason for
    // the failure.
    std::string problem;
    int restPort = 0;
    int wsPort = 0;
    std::string caFile;

private:
    /// Reads the start-up lines (bounded) for the ports and the CA file.
    void ReadAddresses(int fd) {
        // Collects everything read so far, since a line may arrive split over several reads and
        // the patterns are searched in the whole text each time.
        std::string text;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        const std::regex rest("REST https://localhost:(\\d+)/  push wss://localhost:(\\d+)/");
        const std::regex ca("CA certificate for the app: (\\S+)");
        std::smatch m;
        while (std::chrono::steady_clock::now() < until) {
            pollfd p{fd, POLLIN, 0};
            // Waits in slices of 200 ms so that the 20 s limit is checked again even when the
            // server prints nothing.
            if (poll(&p, 1, 200) <= 0) continue;
            char buffer[512];
            const ssize_t n = read(fd, buffer, sizeof buffer);
            // 0 means that the output was closed, as when the server exits, so waiting out the
            // time limit would be pointless.
            if (n <= 0) break;
            text.append(buffer, std::size_t(n));
            if (std::regex_search(text, m, rest)) {
                restPort = std::stoi(m[1]);
                wsPort = std::stoi(m[2]);
            }
            if (std::regex_search(text, m, ca)) caFile = m[1];
            // The path pattern also matches a path that has only half arrived: "/tmp/c" may be
            // followed by "a.pem" in the next read. A line break after the path shows that it is
            // complete; until then the search above repeats and replaces the value.
            if (restPort && !caFile.empty() && text.find('\n', text.find(caFile)) != std::string::npos) return;
        }
        problem = "the server did not announce its ports and CA file: " + text;
    }

    pid_t pid_ = -1;
};

class CatalogueServerTest : public ::testing::Test {
protected:
    void SetUp() override { Define::ResetForTests(); }
    void TearDown() override {
        // Gives requests still under way up to about two seconds to finish before the shared state
        // is reset. The server is a local of the test body, so it has already stopped by now.
        for (int i = 0; i < 2000 && Restful::Instance() && Restful::Instance()->PendingCount() > 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        Define::ResetForTests();
        // The setting is shared by the whole process and would otherwise still name this server's
        // certificate in later tests.
        engine::TlsSettings::ClearCaFile();
    }

    /// Steps frames with real time between them, for the server's answers (bounded).
    bool StepUntil(const std::function<bool()>& done) {
        return apptest::StepUntilAnswered(harness, done, 3000, std::chrono::milliseconds(2));
    }

    engine::Harness harness{{.echoLog = false}};
};

TEST_F(CatalogueServerTest, TheFirstStartDownloadsTheCataloguePicturesWhichLoadAsSprites) {
    ServerProcess server(harness.DataDir() / "server");
    ASSERT_EQ(server.problem, "");
    // The ports exist only after the server's announcement, so the deployment is filled in here.
    // It is set before InitURL, and the server's CA file before the first request.
    Define::Deployment deployment;
    deployment.host = "127.0.0.1";
    deployment.restfulPort = std::to_string(server.restPort);
    deployment.websocketPort = std::to_string(server.wsPort);
    ASSERT_TRUE(Define::SetDeployment(deployment));
    Define::InitURL(Define::Taiwan, false);
    engine::TlsSettings::SetCaFile(server.caFile);
    Lang::Instance()->LoadAsset("English");
    Utils* utils = Utils::Instance();

    bool signedIn = false;
    CatalogueSync::Create()->Run([&] { signedIn = true; });
    // A message box also ends the wait, so a failed synchronisation is reported at once by the
    // next check and not after the full limit.
    ASSERT_TRUE(StepUntil([&] { return signedIn || MessagePanel::QueueCount() > 0; }));
    ASSERT_TRUE(signedIn);
    EXPECT_EQ(MessagePanel::QueueCount(), 0u) << "no failure message";

    engine::Settings& settings = engine::Settings::Current();
    EXPECT_NE(settings.GetString(Define::PP_DataVersion), "");
    EXPECT_EQ(SystemManager::Instance()->gameDataDict.size(), Define::gameInfo.size());
    const std::optional<std::vector<std::string>> images = SystemManager::Instance()->GetGameData(2).images;
    ASSERT_TRUE(images && !images->empty());

    for (const std::string& name : *images) {
        SCOPED_TRACE(name);
        // The setting for a picture holds the full address it was downloaded from.
        EXPECT_EQ(settings.GetString(Utils::ImageSettingKey(name)), Define::FILE_URL + name);
        EXPECT_TRUE(engine::Files::Exists(harness.DataDir() / "Downloads" / name));
        std::shared_ptr<engine::Sprite> sprite;
        bool loaded = false;
        // No frame is stepped between this call and the check of `loaded`, so the callback has to
        // run inside LoadImage, which leaves no time for a download.
        utils->LoadImage(name, [&](std::shared_ptr<engine::Sprite> s) {
            sprite = std::move(s);
            loaded = true;
        });
        ASSERT_TRUE(loaded) << "from the download folder, at once";
        ASSERT_TRUE(sprite);
        const engine::FileBytes original =
            engine::Files::ReadAllBytes(SOURCE_ROOT / "server" / "catalogue" / "files" / name);
        std::shared_ptr<engine::Texture> expected = engine::Texture::FromPng(original.bytes);
        ASSERT_TRUE(expected);
        EXPECT_EQ(sprite->PixelSize(), expected->Size());
        // Comparing the size and the middle pixel, (50, 30) for a picture of 100 by 60, shows that
        // the content is the server's own picture without comparing every pixel.
        EXPECT_EQ(sprite->GetTexture()->GetPixel(expected->Width() / 2, expected->Height() / 2),
                  expected->GetPixel(expected->Width() / 2, expected->Height() / 2));
    }
}

} // namespace
