#pragma once
// Desktop permissions: everything is granted.
#include "platform/Permissions.h"

namespace engine {

class DesktopPermissions final : public Permissions {
public:
    bool Check(const std::string&) override { return true; }
    void Request(const std::string& permission, Callback onGranted, Callback, Callback) override {
        Deliver(std::move(onGranted), permission);
    }
};

} // namespace engine
