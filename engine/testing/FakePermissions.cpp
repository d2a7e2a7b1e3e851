#include "testing/FakePermissions.h"

namespace engine {

bool FakePermissions::Check(const std::string& permission) {
    auto it = granted_.find(permission);
    return it != granted_.end() && it->second;
}

void FakePermissions::Request(const std::string& permission, Callback onGranted, Callback onDenied,
                              Callback onDeniedForever) {
    requests_.push_back(permission);
    auto it = answers_.find(permission);
    PermissionAnswer answer = it == answers_.end() ? PermissionAnswer::Granted : it->second;
    switch (answer) {
        case PermissionAnswer::Granted:
            granted_[permission] = true;
            Deliver(std::move(onGranted), permission);
            break;
        case PermissionAnswer::Denied: Deliver(std::move(onDenied), permission); break;
        case PermissionAnswer::DeniedForever: Deliver(std::move(onDeniedForever), permission); break;
    }
}

void FakePermissions::SetAnswer(const std::string& permission, PermissionAnswer answer) {
    answers_[permission] = answer;
}
void FakePermissions::SetGranted(const std::string& permission, bool granted) { granted_[permission] = granted; }

} // namespace engine
