#pragma once

#include <cstdint>
#include <functional>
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
/// (when the upgrade request carried a valid bearer token). With a relay (several processes on
/// one database) a push goes out through it and reaches the matching sessions of every
/// process; without one, those of this process. Thread-safe.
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

    /// Where pushes are published instead of going straight to this process's sessions; what
    /// the relay hears comes back through DeliverRelayed. Set before any push.
    void SetRelay(std::function<bool(const std::string& payload)> publish);
    /// A push published through the relay by any process: queued for the matching sessions here.
    void DeliverRelayed(const std::string& payload);

    /// Each returns the number of sessions of this process the frame was queued for (0 when it
    /// went out through the relay: it is delivered when the relay hands it back).
    size_t Broadcast(const std::string& channel, const std::string& message);
    /// Sessions of `userId`, except those of `exceptLoginId` (0 excepts none).
    size_t PushToUser(int64_t userId, const std::string& channel, const std::string& message,
                      int64_t exceptLoginId = 0);
    size_t PushToLogins(const std::vector<int64_t>& loginIds, const std::string& channel, const std::string& message);

    size_t SubscriberCount() const;

private:
    struct Subscriber {
        std::weak_ptr<PushSink> sink;
        int64_t userId;
        int64_t loginId;
    };
    /// Whom a push is for.
    struct Audience {
        enum class Kind { Everyone, User, Logins } kind = Kind::Everyone;
        int64_t userId = 0;
        int64_t exceptLoginId = 0;
        std::vector<int64_t> loginIds;
        bool Includes(const Subscriber& subscriber) const;
    };
    size_t Send(const Audience& audience, const std::string& channel, const std::string& message);
    size_t SendHere(const Audience& audience, const std::string& channel, const std::string& message);

    std::function<bool(const std::string&)> relay_;

    mutable std::mutex mutex_;
    SubscriberId nextId_ = 1;
    std::map<SubscriberId, Subscriber> subscribers_;
};

} // namespace train
