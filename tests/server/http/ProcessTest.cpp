#include "server/support/TestServer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <regex>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace train::testing {
namespace {

/// The real binary as a child process; its stdout is read until the start-up lines arrived.
class ServerProcess {
public:
    explicit ServerProcess(const std::string& dataDir) {
        int out[2];
        if (pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            const std::string binary = std::string(TRAIN_BIN_DIR) + "/train-server";
            const std::string catalogue = FixtureCatalogue();
            execl(binary.c_str(), binary.c_str(), "--bind", "127.0.0.1", "--rest-port", "0", "--ws-port", "0",
                  "--data-dir", dataDir.c_str(), "--catalogue", catalogue.c_str(), "--password-cost", "minimal",
                  "--quiet", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        stdout_ = out[0];
    }
    ~ServerProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (stdout_ >= 0) close(stdout_);
    }

    /// Reads stdout until `pattern` matches the text so far or 10 s pass.
    std::smatch WaitFor(const std::regex& pattern) {
        std::smatch match;
        for (int i = 0; i < 100 && !std::regex_search(text_, match, pattern); ++i) {
            pollfd fd{stdout_, POLLIN, 0};
            if (poll(&fd, 1, 100) <= 0) continue;
            char buffer[512];
            ssize_t n = read(stdout_, buffer, sizeof buffer);
            if (n <= 0) break;
            text_.append(buffer, static_cast<size_t>(n));
        }
        std::regex_search(text_, match, pattern);
        return match;
    }

    /// Sends SIGTERM and returns the exit status (-1 when it did not end in 10 s).
    int Terminate() {
        kill(pid_, SIGTERM);
        for (int i = 0; i < 100; ++i) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            usleep(100 * 1000);
        }
        return -1;
    }

    const std::string& Text() const { return text_; }

private:
    pid_t pid_ = -1;
    int stdout_ = -1;
    std::string text_;
};

TEST(ServerProcess, StartsOnFreePortsPrintsTheCaFileServesAndStopsOnSigterm) {
    TempFolder data;
    ServerProcess server(data.Path());
    std::smatch ports = server.WaitFor(std::regex(R"(https://localhost:(\d+)/\s+push wss://localhost:(\d+)/train)"));
    ASSERT_FALSE(ports.empty()) << server.Text();
    std::smatch ca = server.WaitFor(std::regex(R"(CA certificate for the app: (\S+) \(new\))"));
    ASSERT_FALSE(ca.empty()) << server.Text();
    EXPECT_EQ(ca[1].str(), data.Path() + "/tls/ca.pem");

    HttpsClient client(ca[1].str(), std::stoi(ports[1].str()));
    HttpAnswer update = client.PostJson("/update", {{"version", ""}, {"data_versions", Json::array({""})}});
    EXPECT_EQ(update.status, 200);
    EXPECT_EQ(update.json["games"].size(), 4u);
    WsClient push(ca[1].str(), std::stoi(ports[2].str()));
    EXPECT_TRUE(push.IsOpen());
    EXPECT_EQ(server.Terminate(), 0);
}

TEST(ServerProcess, ABadOptionIsReportedWithTheUsage) {
    const std::string command = std::string(TRAIN_BIN_DIR) + "/train-server --rest-port nine 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe)) output += buffer;
    int status = pclose(pipe);
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_NE(output.find("bad value 'nine' for --rest-port"), std::string::npos) << output;
}

}  // namespace
}  // namespace train::testing
