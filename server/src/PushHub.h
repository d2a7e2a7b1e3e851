#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace train {

/// A connection that push frames are delivered to (a WebSocket session).
class PushSink {
public:
    virtual ~PushSink() = default;
    /// Queues one text frame; must not block. Called from any thread.
    virtual void Deliver(std::shared_ptr<const std::string> frame) = 0;
};

/// The push channel's registry: connected sessions, optionally bound to a user and a login
/// (when the upgrade request carried a valid bearer token). Pushes reach only sessions of this
/// process. Thread-safe.
class PushHub {
public:
    using SubscriberId = uint64_t;

    /// The channels the app handles.
    static constexpr const char* MESSAGE = "S2C_Message";
    static constexpr const char* ERROR = "S2C_Error";
    static constexpr const char* KICK = "S2C_Kick";

    SubscriberId Subscribe(std::weak_ptr<PushSink> sink, int64_t userId = 0, int64_t loginId = 0);
    void Unsubscribe(SubscriberId id);

    /// {"channel": channel, "message": message} as one text frame.
    static std::string Frame(const std::string& channel, const std::string& message);

    /// Each returns the number of sessions the frame was queued for.
    size_t Broadcast(const std::string& channel, const std::string& message);
    /// Sessions of `userId`, except those of `exceptLoginId` (0 excepts none).
    size_t PushToUser(int64_t userId, const std::string& channel, const std::string& message,
                      int64_t exceptLoginId = 0);
    size_t PushToLogins(const std::vector<int64_t>& loginIds, const std::string& channel,
                        const std::string& message);

    size_t SubscriberCount() const;

private:
    struct Subscriber {
        std::weak_ptr<PushSink> sink;
        int64_t userId;
        int64_t loginId;
    };
    template <class Match>
    size_t Send(const std::string& channel, const std::string& message, Match match);

    mutable std::mutex mutex_;
    SubscriberId nextId_ = 1;
    std::map<SubscriberId, Subscriber> subscribers_;
};

}  // namespace train
