#include "Scripts/Network/Channel.h"

#include "core/Dispatcher.h"

Channel::Channel() : shared_(std::make_shared<Shared>()) {}

Channel::~Channel() { Close(); }

void Channel::RegisterChannel(const std::string& name, ChannelHandler handler) {
    std::lock_guard lock(shared_->lock);
    shared_->_channel[name] = std::move(handler);
}

void Channel::UnRegisterChannel(const std::string& name) {
    std::lock_guard lock(shared_->lock);
    shared_->_channel.erase(name);
}

void Channel::OnMessage(const std::string& name, const engine::JsonValue& json) {
    std::lock_guard lock(shared_->lock);
    if (!shared_->open || !shared_->_channel.count(name)) return;
    engine::Dispatcher::Main().Post([shared = shared_, name, json] {
        ChannelHandler handler;
        {
            std::lock_guard lock(shared->lock);
            if (!shared->open) return;
            auto it = shared->_channel.find(name);
            if (it == shared->_channel.end()) return;
            handler = it->second;
        }
        if (handler) handler(json, std::any());
    });
}

void Channel::Close() {
    std::lock_guard lock(shared_->lock);
    shared_->open = false;
}
