#pragma once
// Shows a notification through the desktop's notification service (org.freedesktop.Notifications)
// with notify-send, or gdbus when notify-send is missing. The programs run without a shell and get
// the texts as single arguments. Without a session bus or either program nothing is shown.
#include "platform/Notifications.h"

#include <string>
#include <vector>

namespace engine {

class DesktopNotifier {
public:
    /// Starts the helper program; returns false when no notification service can be reached.
    static bool Show(const Notification& notification, const NotificationChannel* channel, const std::string& appName);
    /// Whether a session bus address is known (the service cannot be reached without one).
    static bool HasSessionBus();

    /// Argument vectors used by Show (exposed so their quoting can be tested).
    static std::vector<std::string> NotifySendArgs(const Notification& notification, const NotificationChannel* channel,
                                                   const std::string& appName);
    static std::vector<std::string> GdbusArgs(const Notification& notification, const NotificationChannel* channel,
                                              const std::string& appName);
    /// `text` as a GVariant string literal: single-quoted, with backslash and quote escaped.
    static std::string GVariantString(const std::string& text);
};

} // namespace engine
