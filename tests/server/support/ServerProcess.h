#pragma once
// The real train-server binary as a child process on free loopback ports, with the fixture
// catalogue and the cheapest password hashing; its stdout is read for the start-up lines.
#include "server/support/TestServer.h"

#include <csignal>
#include <regex>
#include <string>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace train::testing {

class ServerProcess {
public:
    /// Starts the server and reads its stdout until it names its REST port and CA file (10 s at
    /// most); `restPort` stays 0 when it did not.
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
        std::smatch ports = WaitFor(std::regex(R"(https://localhost:(\d+)/\s+push wss://localhost:(\d+)/train)"));
        std::smatch ca = WaitFor(std::regex(R"(CA certificate for the app: (\S+))"));
        if (!ports.empty() && !ca.empty()) {
            restPort = std::stoi(ports[1].str());
            wsPort = std::stoi(ports[2].str());
            caFile = ca[1].str();
        }
    }
    ~ServerProcess() { Stop(); }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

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

    /// Sends SIGTERM and returns the exit status (-1 when it did not end in 10 s: then killed).
    int Terminate() {
        if (pid_ <= 0) return -1;
        kill(pid_, SIGTERM);
        int result = -1;
        bool ended = false;
        for (int i = 0; i < 100 && !ended; ++i) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                ended = true;
                result = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            } else {
                usleep(100 * 1000);
            }
        }
        if (!ended) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
        return result;
    }

    /// Ends the server (see Terminate) and closes its output.
    void Stop() {
        Terminate();
        if (stdout_ >= 0) close(stdout_);
        stdout_ = -1;
    }

    /// What the server printed so far.
    const std::string& Text() const { return text_; }

    int restPort = 0;
    int wsPort = 0;
    std::string caFile;

private:
    pid_t pid_ = -1;
    int stdout_ = -1;
    std::string text_;
};

} // namespace train::testing
