#include "core/ListenerScope.h"

#include <atomic>

namespace engine::ListenerScope {
namespace {

thread_local std::weak_ptr<const void> currentOwner;
std::atomic<bool> shuttingDown{false};

} // namespace

std::weak_ptr<const void> Owner() { return currentOwner; }

bool ListenersMayRun() { return !shuttingDown.load(std::memory_order_relaxed); }

void SetShuttingDown(bool value) { shuttingDown.store(value, std::memory_order_relaxed); }

OwnerGuard::OwnerGuard(std::weak_ptr<const void> owner) : previous_(std::move(currentOwner)) {
    currentOwner = std::move(owner);
}

OwnerGuard::~OwnerGuard() { currentOwner = std::move(previous_); }

} // namespace engine::ListenerScope
