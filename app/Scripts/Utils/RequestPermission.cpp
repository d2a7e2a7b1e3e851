#include "Scripts/Utils/RequestPermission.h"

#include "platform/Permissions.h"

bool RequestPermission::Check(const std::string& permission) {
    return engine::Permissions::Current().Check(permission);
}

void RequestPermission::Request(const std::string& permission, Callback grantedCallback, Callback deniedCallback,
                                Callback deniedAndDontAskAgainCallback) {
    engine::Permissions::Current().Request(permission, std::move(grantedCallback), std::move(deniedCallback),
                                           std::move(deniedAndDontAskAgainCallback));
}
