// Latency of "update" and "statistic/total" while 400 wrong logins flood the server (Argon2id at
// its real cost), against the same requests without a flood: the figure of the password pool,
// its bounded queue and the sign-in limits. Each case starts the server in a child process on
// loopback, so that the clients' threads do not share its memory map (the hashes' mappings would
// stall the clients' allocations, which a real client elsewhere never sees).
//
//   bench_server_login_flood [--flooders 16] [--logins 400] [--samples 200]

#include "server/support/TestServer.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace train;
using namespace train::testing;

struct Options {
    int flooders = 16;
    int logins = 400;
    int samples = 200;
};

struct Figures {
    double p50 = 0, p99 = 0, max = 0;
    int floodAnswered = 0;
};

/// The server of one case in a child process: it sends its REST port and CA file, then runs
/// until the parent closes its end of `stop`.
class ChildServer {
public:
    explicit ChildServer(bool limits) {
        int ready[2], stop[2];
        if (pipe(ready) != 0 || pipe(stop) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            close(stop[1]);
            TestServer server("", [limits](ServerSettings& settings) {
                settings.passwordCost = Credentials::Cost::Interactive;
                if (!limits) settings.signInAttempts = 1000000;
            });
            const std::string line = server.Started() ? std::to_string(server.RestPort()) + " " + server.CaFile()
                                                      : "0 " + server.Started().Error();
            (void)!write(ready[1], line.data(), line.size());
            close(ready[1]);
            char byte;
            while (read(stop[0], &byte, 1) > 0) {}
            server.Server().Stop();
            _exit(0);
        }
        close(ready[1]);
        close(stop[0]);
        stop_ = stop[1];
        std::string text;
        char buffer[4096];
        for (ssize_t n; (n = read(ready[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
        close(ready[0]);
        const auto space = text.find(' ');
        if (space == std::string::npos) return;
        port_ = std::atoi(text.substr(0, space).c_str());
        detail_ = text.substr(space + 1);
    }
    ~ChildServer() {
        if (stop_ >= 0) close(stop_);
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
    }
    int Port() const { return port_; }
    /// The CA file, or the start-up error when Port() is 0.
    const std::string& Detail() const { return detail_; }

private:
    pid_t pid_ = -1;
    int stop_ = -1;
    int port_ = 0;
    std::string detail_;
};

Figures Measure(const Options& options, bool flood, bool limits) {
    Figures figures;
    ChildServer server(limits);
    if (server.Port() == 0) {
        std::fprintf(stderr, "server: %s\n", server.Detail().c_str());
        return figures;
    }
    HttpsClient client(server.Detail(), server.Port());
    const std::string token = RegisterUser(client, "measured");
    // The flooders connect first: what is measured is the flood of logins, not TLS handshakes.
    std::atomic<int> connected{0}, answered{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> flooders;
    const int perFlooder = flood ? options.logins / options.flooders : 0;
    for (int c = 0; c < (flood ? options.flooders : 0); ++c) {
        flooders.emplace_back([&, perFlooder]() {
            HttpsClient attacker(server.Detail(), server.Port());
            attacker.Post("/update", "{}");
            ++connected;
            while (!go) std::this_thread::yield();
            for (int i = 0; i < perFlooder; ++i) {
                const Json body = {{"account", "measured"}, {"password", "wrong"}};
                if (attacker.PostJson("/login", body).status == 200) ++answered;
            }
        });
    }
    while (connected < static_cast<int>(flooders.size())) std::this_thread::yield();
    go = true;
    std::vector<double> latencies;
    for (int i = 0; i < options.samples / 2; ++i) {
        for (const char* path : {"/update", "/statistic/total"}) {
            const Json body = std::strcmp(path, "/update") == 0 ? Json{{"version", ""}} : Json{{"game_index", 0}};
            const auto started = std::chrono::steady_clock::now();
            client.PostJson(path, body, token);
            latencies.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
        }
    }
    for (auto& thread : flooders) thread.join();
    std::sort(latencies.begin(), latencies.end());
    figures.p50 = latencies[latencies.size() / 2];
    figures.p99 = latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)];
    figures.max = latencies.back();
    figures.floodAnswered = answered;
    return figures;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--flooders")) options.flooders = std::max(1, std::atoi(argv[i + 1]));
        if (!std::strcmp(argv[i], "--logins")) options.logins = std::max(1, std::atoi(argv[i + 1]));
        if (!std::strcmp(argv[i], "--samples")) options.samples = std::max(2, std::atoi(argv[i + 1]));
    }
    std::printf("update + statistic/total latency (ms), %d samples; flood: %d wrong logins on %d connections\n",
                options.samples, options.logins, options.flooders);
    std::printf("%-34s %8s %8s %8s %10s\n", "case", "p50", "p99", "max", "answered");
    struct Case {
        const char* name;
        bool flood, limits;
    } cases[] = {
        {"no flood", false, true}, {"flood, sign-in limits", true, true}, {"flood, no sign-in limits", true, false}};
    for (const auto& c : cases) {
        Figures f = Measure(options, c.flood, c.limits);
        std::printf("%-34s %8.1f %8.1f %8.1f %10d\n", c.name, f.p50, f.p99, f.max, f.floodAnswered);
        std::fflush(stdout);
    }
    return 0;
}
