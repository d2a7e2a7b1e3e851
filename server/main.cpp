#include "PushCommand.h"
#include "ServerLog.h"
#include "ServerSettings.h"
#include "TrainServer.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    auto settings = train::ServerSettings::Parse(args);
    if (!settings) {
        const bool help =
            std::any_of(args.begin(), args.end(), [](const std::string& a) { return a == "--help" || a == "-h"; });
        std::fprintf(help ? stdout : stderr, "%s\n", settings.Error().c_str());
        return help ? 0 : 2;
    }
    // Block the stop signals before any thread starts, so only sigwait below receives them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    train::TrainServer server(*settings);
    if (auto started = server.Start(); !started) {
        std::fprintf(stderr, "train-server: %s\n", started.Error().c_str());
        return 1;
    }
    std::printf("train-server: REST https://localhost:%d/  push wss://localhost:%d/train\n", server.RestPort(),
                server.WsPort());
    if (!server.Tls().caFile.empty()) {
        std::printf("train-server: CA certificate for the app: %s%s\n", server.Tls().caFile.c_str(),
                    server.Tls().created ? " (new)" : "");
    }
    std::fflush(stdout);
    // The operator's push commands, one per line of the standard input (ends with it).
    std::thread([&server] {
        std::string line;
        while (std::getline(std::cin, line)) {
            if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
            auto sent = train::PushCommand::Run(line, server.Store(), server.Pushes());
            if (sent) std::printf("train-server: pushed to %zu session(s)\n", *sent);
            else std::printf("train-server: %s\n", sent.Error().c_str());
            std::fflush(stdout);
        }
    }).detach();
    int received = 0;
    sigwait(&stopSignals, &received);
    train::ServerLog::Info("stopping");
    server.Stop();
    return 0;
}
