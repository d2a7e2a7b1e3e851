#pragma once
// The program's frame loop: a real window (resizable, portrait, the canvas letterboxed) or a
// headless software target that draws the same frames.
//
// Command line:
//   --headless            no window; software rendering; a fixed 1/60 s frame clock
//   --scene NAME          first scene (default: RunOptions::defaultScene)
//   --frames N            stop after N frames (headless default: 1; window default: until closed)
//   --screenshot FILE     write a PNG of the last frame
//   --data-dir DIR        the app's data folder
//   --assets DIR          the assets folder
//   --width W --height H  window or target size in pixels (window 540 x 960, headless 1080 x 1920)
//
//   int main(int argc, char** argv) { return engine::RunApp(argc, argv, {.defaultScene = "Main"}); }
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace engine {

class CommandLine;
class Engine;

struct RunOptions {
    std::string defaultScene = "Main";
    /// Called after the engine exists and before the first scene loads (register managers,
    /// read settings). An exception escaping it is logged and the run goes on.
    std::function<void(Engine&)> setup = nullptr;
    int targetFrameRate = 60;
    std::string windowTitle = "Cognitive Training";
};

struct RunSettings {
    bool headless = false;
    std::string scene;
    int frames = -1; ///< -1: until quit
    std::filesystem::path screenshot;
    /// After the last frame, every text and picture shown (ShownContent) goes to this file.
    std::filesystem::path dumpShown;
    int width = 0, height = 0;
};

class AppRunner {
public:
    explicit AppRunner(RunOptions options) : options_(std::move(options)) {}
    /// Reads the settings from the command line; nullopt (with `error` set) when a value is bad.
    static std::optional<RunSettings> ParseSettings(const CommandLine& cl, const RunOptions& options,
                                                    std::string& error);
    /// Runs the app; returns the process exit code (0 on success).
    int Run(int argc, const char* const* argv);

private:
    int RunHeadless(Engine& engine, const RunSettings& s);
    int RunWindow(Engine& engine, const RunSettings& s);
    RunOptions options_;
};

/// AppRunner(options).Run(argc, argv).
int RunApp(int argc, const char* const* argv, RunOptions options = {});

} // namespace engine
