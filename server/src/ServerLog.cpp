#include "ServerLog.h"

#include <atomic>
#include <chrono>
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

} // namespace

void ServerLog::Info(const std::string& line) {
    if (!quiet.load(std::memory_order_relaxed)) Write("info", line);
}
void ServerLog::Warning(const std::string& line) { Write("warning", line); }
void ServerLog::Error(const std::string& line) { Write("error", line); }

void ServerLog::ClientWarning(const std::string& line) {
    static std::mutex windowMutex;
    static std::chrono::steady_clock::time_point windowStart;
    static int written = 0;
    static long leftOut = 0;
    std::string text;
    {
        std::lock_guard<std::mutex> lock(windowMutex);
        const auto now = std::chrono::steady_clock::now();
        if (now - windowStart >= std::chrono::minutes(1)) {
            windowStart = now;
            written = 0;
        }
        if (written >= FLOOD_LINES) {
            ++leftOut;
            return;
        }
        ++written;
        text = line;
        if (leftOut > 0) text += " (" + std::to_string(leftOut) + " similar warnings left out before this one)";
        leftOut = 0;
    }
    Write("warning", text);
}
void ServerLog::SetQuiet(bool value) { quiet.store(value, std::memory_order_relaxed); }

} // namespace train
