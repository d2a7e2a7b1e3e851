/*
 * Creates clients through a replaceable factory, falling back to BeastWebSocketClient when none is
 * installed or it returns null.
 */
#include "net/WebSocketClient.h"

#include "net/BeastWebSocketClient.h"

#include <mutex>

namespace engine {
namespace {
std::mutex factoryMutex;
WebSocketClient::Factory factory;
} // namespace

std::unique_ptr<WebSocketClient> WebSocketClient::Create() {
    Factory make;
    {
        std::lock_guard lock(factoryMutex);
        // Copied so that the factory runs outside the lock; one that called SetFactory would
        // otherwise deadlock.
        make = factory;
    }
    if (make)
        if (auto client = make()) return client;
    return std::make_unique<BeastWebSocketClient>();
}

void WebSocketClient::SetFactory(Factory f) {
    std::lock_guard lock(factoryMutex);
    factory = std::move(f);
}

} // namespace engine
