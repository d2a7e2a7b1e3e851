#pragma once
// Runtime permissions for the screens, answered by the platform's permission service
// (a desktop grants them; tests script the answers).
//
//   RequestPermission::Request(RequestPermission::POST_NOTIFICATIONS,
//                              [](const std::string&) { Utils::SendRepeatingNotification(); });
//
// Main thread only. Callbacks run on the main thread during a later frame.
#include <functional>
#include <string>

class RequestPermission {
public:
    using Callback = std::function<void(const std::string& permission)>;

    /// The permission that lets the app show the reminder notification.
    static constexpr const char* POST_NOTIFICATIONS = "android.permission.POST_NOTIFICATIONS";

    /// Whether the user has granted `permission`.
    static bool Check(const std::string& permission);
    /// Asks the user for `permission`; exactly one callback (each optional) runs with its name:
    /// granted, denied, or denied and not to be asked again.
    static void Request(const std::string& permission, Callback grantedCallback = {}, Callback deniedCallback = {},
                        Callback deniedAndDontAskAgainCallback = {});
};
