#include "PushHub.h"

#include "Json.h"

#include <algorithm>

namespace train {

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

template <class Match>
size_t PushHub::Send(const std::string& channel, const std::string& message, Match match) {
    auto frame = std::make_shared<const std::string>(Frame(channel, message));
    std::vector<std::shared_ptr<PushSink>> targets;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& [id, subscriber] : subscribers_) {
            if (!match(subscriber)) continue;
            if (auto sink = subscriber.sink.lock()) targets.push_back(std::move(sink));
        }
    }
    // Delivered outside the lock: a sink may unsubscribe while it handles the frame.
    for (auto& sink : targets) sink->Deliver(frame);
    return targets.size();
}

size_t PushHub::Broadcast(const std::string& channel, const std::string& message) {
    return Send(channel, message, [](const Subscriber&) { return true; });
}

size_t PushHub::PushToUser(int64_t userId, const std::string& channel, const std::string& message,
                           int64_t exceptLoginId) {
    if (userId == 0) return 0;
    return Send(channel, message, [&](const Subscriber& s) {
        return s.userId == userId && (exceptLoginId == 0 || s.loginId != exceptLoginId);
    });
}

size_t PushHub::PushToLogins(const std::vector<int64_t>& loginIds, const std::string& channel,
                             const std::string& message) {
    if (loginIds.empty()) return 0;
    return Send(channel, message, [&](const Subscriber& s) {
        return s.loginId != 0 && std::find(loginIds.begin(), loginIds.end(), s.loginId) != loginIds.end();
    });
}

size_t PushHub::SubscriberCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return subscribers_.size();
}

}  // namespace train
