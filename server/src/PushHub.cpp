#include "PushHub.h"

#include "FieldReader.h"
#include "Json.h"
#include "ServerLog.h"

#include <algorithm>

namespace train {

namespace {

/// Longest push text read back from the relay.
constexpr size_t PUSH_TEXT_LIMIT = 4000;

} // namespace

PushHub::SubscriberId PushHub::Subscribe(std::weak_ptr<PushSink> sink, int64_t userId, int64_t loginId) {
    std::lock_guard<std::mutex> lock(mutex_);
    SubscriberId id = nextId_++;
    subscribers_[id] = Subscriber{std::move(sink), userId, loginId};
    return id;
}

void PushHub::Unsubscribe(SubscriberId id) {
    std::lock_guard<std::mutex> lock(mutex_);
    subscribers_.erase(id);
}

std::string PushHub::Frame(const std::string& channel, const std::string& message) {
    Json frame = Json::object();
    frame["channel"] = channel;
    frame["message"] = message;
    return DumpJson(frame);
}

bool PushHub::Audience::Includes(const Subscriber& subscriber) const {
    switch (kind) {
        case Kind::Everyone: return true;
        case Kind::User:
            return subscriber.userId == userId && (exceptLoginId == 0 || subscriber.loginId != exceptLoginId);
        case Kind::Logins:
            return subscriber.loginId != 0 &&
                   std::find(loginIds.begin(), loginIds.end(), subscriber.loginId) != loginIds.end();
    }
    return false;
}

void PushHub::SetRelay(std::function<bool(const std::string& payload)> publish) { relay_ = std::move(publish); }

size_t PushHub::Send(const Audience& audience, const std::string& channel, const std::string& message) {
    if (relay_) {
        Json payload = Json::object();
        payload["to"] = static_cast<int>(audience.kind);
        payload["user"] = audience.userId;
        payload["except"] = audience.exceptLoginId;
        payload["logins"] = audience.loginIds;
        payload["channel"] = channel;
        payload["message"] = message;
        if (relay_(DumpJson(payload))) return 0;
        ServerLog::Warning("push delivered to this process's sessions only");
    }
    return SendHere(audience, channel, message);
}

void PushHub::DeliverRelayed(const std::string& payload) {
    // Only processes of this deployment publish here, but the text is read as carefully as any.
    Json push = ParseJson(payload);
    if (!push.is_object()) push = Json::object();
    FieldReader reader(push);
    auto to = reader.Int("to", 0, 2);
    auto user = reader.Int("user", 0, INT64_MAX);
    auto except = reader.Int("except", 0, INT64_MAX);
    auto channel = reader.String("channel", 64);
    auto message = reader.String("message", PUSH_TEXT_LIMIT);
    const Json* logins = reader.Array("logins", true);
    if (reader.Failed()) {
        ServerLog::Warning("relayed push ignored: bad field " + reader.BadField());
        return;
    }
    Audience audience;
    audience.kind = static_cast<Audience::Kind>(*to);
    audience.userId = *user;
    audience.exceptLoginId = *except;
    for (const auto& login : *logins) {
        if (auto id = JsonInteger(login)) audience.loginIds.push_back(*id);
    }
    SendHere(audience, *channel, *message);
}

size_t PushHub::SendHere(const Audience& audience, const std::string& channel, const std::string& message) {
    auto frame = std::make_shared<const std::string>(Frame(channel, message));
    std::vector<std::shared_ptr<PushSink>> targets;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& [id, subscriber] : subscribers_) {
            if (!audience.Includes(subscriber)) continue;
            if (auto sink = subscriber.sink.lock()) targets.push_back(std::move(sink));
        }
    }
    // Delivered outside the lock: a sink may unsubscribe while it handles the frame.
    for (auto& sink : targets) sink->Deliver(frame);
    return targets.size();
}

size_t PushHub::Broadcast(const std::string& channel, const std::string& message) {
    return Send(Audience{}, channel, message);
}

size_t PushHub::PushToUser(int64_t userId, const std::string& channel, const std::string& message,
                           int64_t exceptLoginId) {
    if (userId == 0) return 0;
    Audience audience;
    audience.kind = Audience::Kind::User;
    audience.userId = userId;
    audience.exceptLoginId = exceptLoginId;
    return Send(audience, channel, message);
}

size_t PushHub::PushToLogins(const std::vector<int64_t>& loginIds, const std::string& channel,
                             const std::string& message) {
    if (loginIds.empty()) return 0;
    Audience audience;
    audience.kind = Audience::Kind::Logins;
    audience.loginIds = loginIds;
    return Send(audience, channel, message);
}

size_t PushHub::SubscriberCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return subscribers_.size();
}

} // namespace train
