#pragma once

#include "Result.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace train {

class PushHub;

/// Carries pushes between the server processes that share one PostgreSQL database: the hub
/// publishes each push as a notification on a channel named after the database schema, and
/// every process (the publisher too) hands what it hears to its hub for its own sessions.
/// A lost connection is opened again; pushes published meanwhile go to this process's sessions
/// only. Thread-safe.
class PushRelay {
public:
    /// Connects twice (one connection listens, one publishes) and starts listening.
    static Result<std::unique_ptr<PushRelay>> Start(const std::string& url, PushHub& hub);
    /// Stops listening.
    ~PushRelay();
    PushRelay(const PushRelay&) = delete;
    PushRelay& operator=(const PushRelay&) = delete;

    /// Publishes one push; false when it could not be sent.
    bool Publish(const std::string& payload);

    /// Largest payload a notification carries.
    static constexpr size_t MAX_PAYLOAD = 7900;

private:
    struct Connections;
    PushRelay(std::string url, PushHub& hub);
    void Listen();

    std::string url_;
    PushHub& hub_;
    std::unique_ptr<Connections> connections_;
    std::mutex publishMutex_;
    std::atomic<bool> stopping_{false};
    std::thread listener_;
};

} // namespace train
