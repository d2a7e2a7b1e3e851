#pragma once
// Resolves host address families on one worker thread that this object owns, for callers that
// wait only so long (a lookup can hang on a broken network). Each request keeps the device it
// asks alive until its lookup is over, and the destructor waits for the lookup in flight, so no
// lookup outlives the device it uses or the owner. Requests run one after another; one that
// outlasts its caller's wait finishes in the background and its answer is dropped.
// Any thread.
#include "platform/Device.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace engine {

class AddressLookup {
public:
    /// The answer to one request, filled in by the worker.
    class Pending {
    public:
        bool Ready() const;
        /// Waits up to `limit` for the answer; nullopt when none came by then.
        std::optional<AddressFamilies> Wait(std::chrono::milliseconds limit) const;

    private:
        friend class AddressLookup;
        void Answer(AddressFamilies families);
        mutable std::mutex mutex_;
        mutable std::condition_variable answered_;
        std::optional<AddressFamilies> answer_;
    };

    AddressLookup() = default;
    /// Waits for the lookup in flight; requests still queued are dropped unanswered.
    ~AddressLookup();
    AddressLookup(const AddressLookup&) = delete;
    AddressLookup& operator=(const AddressLookup&) = delete;

    /// Queues a lookup of `host` with `device` (the worker starts on the first request).
    std::shared_ptr<Pending> Start(std::shared_ptr<Device> device, std::string host);

private:
    struct Request {
        std::shared_ptr<Device> device;
        std::string host;
        std::shared_ptr<Pending> pending;
    };
    void Run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Request> queue_;
    bool stopping_ = false;
    std::thread worker_;
};

} // namespace engine
