#pragma once
// Loads a screen on top of the open ones. A screen the app does not ship yet is not loaded:
// the user sees the localized "UIMain.TextUnavailable" instead, so no button leads nowhere.
// Main thread only.
#include <string>

class ScreenOpener {
public:
    /// Whether the screen's file is among the assets.
    static bool Exists(const std::string& sceneName);
    /// Starts loading `sceneName` on top; false (with the message) when it does not exist.
    static bool LoadOnTop(const std::string& sceneName);
};
