#include "platform/DesktopNotifier.h"

#include "platform/ProcessLauncher.h"

#include <cstdlib>
#include <filesystem>

namespace engine {
namespace {

const char* Urgency(const NotificationChannel* channel) {
    int importance = channel ? channel->importance : 3;
    if (importance >= 5) return "critical";
    if (importance <= 1) return "low";
    return "normal";
}

} // namespace

bool DesktopNotifier::HasSessionBus() {
    if (const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS"); bus && *bus) return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code ec;
    return runtime && *runtime && std::filesystem::exists(std::filesystem::path(runtime) / "bus", ec);
}

std::vector<std::string> DesktopNotifier::NotifySendArgs(const Notification& n, const NotificationChannel* channel,
                                                         const std::string& appName) {
    std::vector<std::string> args{"notify-send", "--app-name=" + appName, std::string("--urgency=") + Urgency(channel)};
    if (!n.smallIcon.empty()) args.push_back("--icon=" + n.smallIcon);
    args.push_back("--"); // texts that begin with '-' stay texts
    args.push_back(n.title);
    args.push_back(n.text);
    return args;
}

std::string DesktopNotifier::GVariantString(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\\' || c == '\'') out += '\\';
        out += c;
    }
    out += "'";
    return out;
}

std::vector<std::string> DesktopNotifier::GdbusArgs(const Notification& n, const NotificationChannel* channel,
                                                    const std::string& appName) {
    // gdbus parses each argument as GVariant text, so every string is given as a quoted literal.
    int urgency = std::string(Urgency(channel)) == "critical" ? 2 : std::string(Urgency(channel)) == "low" ? 0 : 1;
    return {"gdbus",
            "call",
            "--session",
            "--dest",
            "org.freedesktop.Notifications",
            "--object-path",
            "/org/freedesktop/Notifications",
            "--method",
            "org.freedesktop.Notifications.Notify",
            GVariantString(appName),
            "uint32 0",
            GVariantString(n.smallIcon),
            GVariantString(n.title),
            GVariantString(n.text),
            "@as []",
            "{'urgency': <byte " + std::to_string(urgency) + ">}",
            "int32 -1"};
}

bool DesktopNotifier::Show(const Notification& n, const NotificationChannel* channel, const std::string& appName) {
    if (!HasSessionBus()) return false;
    if (!ProcessLauncher::FindProgram("notify-send").empty())
        return ProcessLauncher::Spawn(NotifySendArgs(n, channel, appName));
    if (!ProcessLauncher::FindProgram("gdbus").empty()) return ProcessLauncher::Spawn(GdbusArgs(n, channel, appName));
    return false;
}

} // namespace engine
