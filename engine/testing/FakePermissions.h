#pragma once
// Scriptable permissions for tests: each name answers granted (the default), denied, or denied for
// good; callbacks arrive through the dispatcher like the real ones. Requests are recorded.
#include "platform/Permissions.h"

#include <map>
#include <vector>

namespace engine {

enum class PermissionAnswer { Granted, Denied, DeniedForever };

class FakePermissions final : public Permissions {
public:
    /// Check() is true once the permission was granted by a request, or when set here.
    bool Check(const std::string& permission) override;
    void Request(const std::string& permission, Callback onGranted, Callback onDenied,
                 Callback onDeniedForever) override;

    void SetAnswer(const std::string& permission, PermissionAnswer answer);
    void SetGranted(const std::string& permission, bool granted);
    std::vector<std::string> Requests() const { return requests_; }

private:
    std::map<std::string, PermissionAnswer> answers_;
    std::map<std::string, bool> granted_;
    std::vector<std::string> requests_;
};

} // namespace engine
