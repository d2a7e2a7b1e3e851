#include "ServerLog.h"

#include <atomic>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace train {

namespace {

std::atomic<bool> quiet{false};
std::mutex writeMutex;

void Write(const char* kind, const std::string& line) {
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &parts);
    std::lock_guard<std::mutex> lock(writeMutex);
    std::fprintf(stderr, "%s %s %s\n", stamp, kind, line.c_str());
}

}  // namespace

void ServerLog::Info(const std::string& line) {
    if (!quiet.load(std::memory_order_relaxed)) Write("info", line);
}
void ServerLog::Warning(const std::string& line) { Write("warning", line); }
void ServerLog::Error(const std::string& line) { Write("error", line); }
void ServerLog::SetQuiet(bool value) { quiet.store(value, std::memory_order_relaxed); }

}  // namespace train
