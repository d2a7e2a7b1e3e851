/*
 * Runs host lookups in order of arrival on a single worker thread, which the first queued request
 * creates. Start returns a Pending shared by the caller and the queue; Run takes a request, asks
 * its device and stores the answer there, which wakes the waiters. The lookup's own mutex guards
 * the queue and the stop flag, while each Pending guards its answer with another.
 */
#include "platform/AddressLookup.h"

#include <exception>

namespace engine {

bool AddressLookup::Pending::Ready() const {
    std::lock_guard lock(mutex_);
    return answer_.has_value();
}

std::optional<AddressFamilies> AddressLookup::Pending::Wait(std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    // The predicate covers spurious wake-ups and an answer stored before the wait began. When the
    // limit passes first, the returned optional is empty.
    answered_.wait_for(lock, limit, [this] { return answer_.has_value(); });
    return answer_;
}

void AddressLookup::Pending::Answer(AddressFamilies families) {
    {
        std::lock_guard lock(mutex_);
        answer_ = std::move(families);
    }
    answered_.notify_all();
}

AddressLookup::~AddressLookup() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        queue_.clear();
    }
    wake_.notify_all();
    // Joins without holding the mutex, because Run needs it to see stopping_. A lookup under way
    // is waited for, and no thread exists if nothing was ever queued.
    if (worker_.joinable()) worker_.join();
}

std::shared_ptr<AddressLookup::Pending> AddressLookup::Start(std::shared_ptr<Device> device, std::string host) {
    auto pending = std::make_shared<Pending>();
    if (!device) {
        pending->Answer({false, false, false, "no device"});
        return pending;
    }
    {
        std::lock_guard lock(mutex_);
        if (stopping_) {
            pending->Answer({false, false, false, "the lookup worker has stopped"});
            return pending;
        }
        queue_.push_back({std::move(device), std::move(host), pending});
        // Created under the lock, so two threads calling Start cannot both create a worker.
        if (!worker_.joinable()) worker_ = std::thread([this] { Run(); });
    }
    wake_.notify_one();
    return pending;
}

void AddressLookup::Run() {
    for (;;) {
        Request request;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (stopping_) return;
            request = std::move(queue_.front());
            queue_.pop_front();
        }
        AddressFamilies families;
        // Runs unlocked, so Start can queue more during a slow lookup. An exception leaving the
        // thread function would end the process, so it becomes a failed answer instead.
        try {
            families = request.device->ResolveFamilies(request.host);
        } catch (const std::exception& e) {
            families = {false, false, false, e.what()};
        } catch (...) {
            families = {false, false, false, "the lookup failed"};
        }
        request.pending->Answer(std::move(families));
    }
}

} // namespace engine
