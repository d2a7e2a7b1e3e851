/*
 * Starts the app from its command line and drives frames until quit, a frame limit or a failure.
 * ParseSettings turns the arguments into RunSettings; Run builds the engine and passes both to
 * RunHeadless or RunWindow. Each of these attaches a renderer to the UiSystem, runs the setup
 * callback, loads the first scene and then calls Engine::Frame in a loop. The engine outlives the
 * renderer, so the renderer is detached before it is destroyed. The exit code is 2 for a bad
 * command line and 1 for a failure while running.
 */
#include "ui/AppRunner.h"

#include "core/Clock.h"
#include "core/CommandLine.h"
#include "core/Engine.h"
#include "core/Log.h"
#include "core/Screen.h"
#include "platform/Display.h"
#include "platform/EventPump.h"
#include "platform/WindowEventTime.h"
#include "gfx/ImageLibrary.h"
#include "gfx/RasterCache.h"
#include "gfx/Renderer.h"
#include "ui/ShownContent.h"
#include "ui/UiSystem.h"
#include "scene/SceneManager.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <fstream>
#include <memory>

namespace engine {
namespace {
// Reads back the renderer's whole output and writes it as PNG. The surface belongs to this
// function, which frees it whether or not the write succeeded.
bool SaveTarget(Renderer& renderer, const std::filesystem::path& file) {
    ScreenRect all{0, 0, renderer.OutputWidth(), renderer.OutputHeight()};
    SDL_Surface* s = renderer.ReadPixels(all);
    if (!s) return false;
    std::error_code ec;
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
    // The image library can be absent, in which case ok stays false and the message takes its load
    // error instead of the SDL_image one.
    const ImageLibrary* image = ImageLibrary::Get();
    bool ok = image && image->savePng(s, file.string().c_str()) == 0;
    if (!ok)
        Log::Error("Screenshot: cannot write " + file.string() + ": " +
                   (image ? std::string(IMG_GetError()) : ImageLibrary::LoadError()));
    SDL_FreeSurface(s);
    return ok;
}

bool SaveShown(const SceneManager& scenes, const std::filesystem::path& file) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << ShownContent::Describe(scenes);
    // The stream stays in a failed state after a failed open or write, so this one test covers
    // both.
    if (out) return true;
    Log::Error("--dump-shown: cannot write " + file.string());
    return false;
}

// An optional "--key FILE": false (with `error`) when the key is given without a file name.
bool FileName(const CommandLine& cl, const char* key, std::filesystem::path& out, std::string& error) {
    // An absent key is fine and leaves out as it was.
    if (!cl.Has(key)) return true;
    auto file = cl.Get(key);
    if (!file || file->empty()) {
        error = std::string("--") + key + " needs a file name";
        return false;
    }
    out = *file;
    return true;
}

// Overwrites out only when the key is present, so callers put the default there first. The
// fallback of -1 is rejected by the same test as 0 and negative numbers.
bool PositiveInt(const CommandLine& cl, const char* key, int& out, std::string& error) {
    if (!cl.Has(key)) return true;
    int v = cl.GetInt(key, -1);
    if (v <= 0) {
        error = std::string("--") + key + " needs a positive whole number";
        return false;
    }
    out = v;
    return true;
}
} // namespace

std::optional<RunSettings> AppRunner::ParseSettings(const CommandLine& cl, const RunOptions& options,
                                                    std::string& error) {
    RunSettings s;
    s.headless = cl.Has("headless");
    s.scene = cl.GetOr("scene", options.defaultScene);
    if (s.scene.empty()) {
        error = "--scene needs a scene name";
        return std::nullopt;
    }
    if (!FileName(cl, "screenshot", s.screenshot, error) || !FileName(cl, "dump-shown", s.dumpShown, error))
        return std::nullopt;
    if (!PositiveInt(cl, "frames", s.frames, error)) return std::nullopt;
    // frames is still -1 when --frames was not given. Without a window there is nobody to close
    // it, and a screenshot needs a known last frame, so both cases run exactly one.
    if (s.frames < 0 && (s.headless || !s.screenshot.empty())) s.frames = 1;
    // Defaults must be set before the PositiveInt calls below, which replace only the values
    // given.
    s.width = s.headless ? 1080 : 540;
    s.height = s.headless ? 1920 : 960;
    if (!PositiveInt(cl, "width", s.width, error) || !PositiveInt(cl, "height", s.height, error)) return std::nullopt;
    if (s.width > 8192 || s.height > 8192) {
        error = "--width and --height are limited to 8192 pixels";
        return std::nullopt;
    }
    return s;
}

int AppRunner::Run(int argc, const char* const* argv) {
    CommandLine cl = CommandLine::Parse(argc, argv);
    std::string error;
    auto settings = ParseSettings(cl, options_, error);
    if (!settings) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    EngineDef def = EngineDef::FromCommandLine(cl);
    def.headless = settings->headless;
    // A fixed step makes headless frames independent of the machine's speed: a target rate of 60
    // gives 1/60 s per frame. The lower bound of 1 avoids a division by zero.
    if (settings->headless) def.clock = std::make_unique<FakeClock>(1.f / float(std::max(1, options_.targetFrameRate)));
    Engine engine(std::move(def));
    RasterCache::Enable(engine, engine.DataDir() / "cache" / "rasters");
    UiSystem::Ensure(engine);
    int rc = settings->headless ? RunHeadless(engine, *settings) : RunWindow(engine, *settings);
    return rc;
}

int AppRunner::RunHeadless(Engine& engine, const RunSettings& s) {
    Display::SetTargetSize(s.width, s.height);
    auto renderer = Renderer::CreateSoftware(s.width, s.height);
    if (!renderer) return 1;
    UiSystem& ui = UiSystem::Ensure(engine);
    // The UI gets a raw pointer to a local renderer, so each return from here on must detach it
    // first.
    ui.AttachRenderer(renderer.get());
    if (options_.setup) Guard("app setup", [&] { options_.setup(engine); });
    // Setup has to run before this, since the scene's components may rely on what it registers.
    if (!engine.Scenes().LoadSingle(s.scene)) {
        ui.AttachRenderer(nullptr);
        std::fprintf(stderr, "scene '%s' could not be loaded\n", s.scene.c_str());
        return 1;
    }
    for (int i = 0; i < s.frames && !engine.QuitRequested(); ++i) engine.Frame();
    int rc = 0;
    // The software target still holds the last frame after the loop. The two outputs are
    // independent: if one fails, the other is still tried and the exit code is 1.
    if (!s.screenshot.empty() && !SaveTarget(*renderer, s.screenshot)) rc = 1;
    if (!s.dumpShown.empty() && !SaveShown(engine.Scenes(), s.dumpShown)) rc = 1;
    ui.AttachRenderer(nullptr);
    return rc;
}

// Opens the window, runs the frame loop and closes everything again. Early failures undo just the
// steps that had succeeded; once the renderer exists, every path goes through the cleanup at the
// end.
int AppRunner::RunWindow(Engine& engine, const RunSettings& s) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "cannot open a window: %s (try --headless)\n", SDL_GetError());
        return 1;
    }
    // SDL reads this hint when a texture is created, so it is set before there is a renderer to
    // create one.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    SDL_Window* window = SDL_CreateWindow(options_.windowTitle.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          s.width, s.height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window) {
        std::fprintf(stderr, "cannot open a window: %s (try --headless)\n", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return 1;
    }
    auto renderer = Renderer::CreateForWindow(window, true);
    if (!renderer) {
        SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return 1;
    }
    // Takes the drawing size from the renderer, because on a high-density display it differs from
    // the window size: 1080 output pixels over a 540 wide window give a density of 2. A width of 0
    // falls back to 1.
    auto fit = [&] {
        int ww = 0, wh = 0;
        SDL_GetWindowSize(window, &ww, &wh);
        Display::SetTargetSize(renderer->OutputWidth(), renderer->OutputHeight());
        Display::SetPixelDensity(ww > 0 ? float(renderer->OutputWidth()) / float(ww) : 1.f);
    };
    fit();
    Display::SetWindow(window);
    UiSystem& ui = UiSystem::Ensure(engine);
    ui.AttachRenderer(renderer.get(), true);
    int rc = 0;
    int frame = 0;
    bool shotFailed = false;
    if (!s.screenshot.empty())
        ui.beforePresent = [&](Renderer& r) {
            // The picture is taken before presenting, since the back buffer's content is not
            // defined afterwards. frame counts from 0, so with 3 frames the last one is number 2.
            if (frame + 1 == s.frames && !SaveTarget(r, s.screenshot)) shotFailed = true;
        };
    if (options_.setup) Guard("app setup", [&] { options_.setup(engine); });
    if (!engine.Scenes().LoadSingle(s.scene)) {
        std::fprintf(stderr, "scene '%s' could not be loaded\n", s.scene.c_str());
        // No early return: a nonzero rc skips the loop and leads straight to the cleanup.
        rc = 1;
    }
    WindowEventTime::Enable(); // input events keep the window system's own times
    // Handles window and app state first, then passes every event on to EventPump, including those
    // acted on here.
    auto handle = [&](const SDL_Event& e) {
        if (e.type == SDL_QUIT) engine.Quit();
        if (e.type == SDL_WINDOWEVENT) {
            if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) fit();
            if (e.window.event == SDL_WINDOWEVENT_MINIMIZED) engine.SetPaused(true);
            // Restoring also ends a maximized state, so the resume is sent only when the engine is
            // really paused.
            if (e.window.event == SDL_WINDOWEVENT_RESTORED && engine.Paused()) engine.SetPaused(false);
        }
        if (e.type == SDL_APP_WILLENTERBACKGROUND) engine.SetPaused(true);
        if (e.type == SDL_APP_DIDENTERFOREGROUND) engine.SetPaused(false);
        EventPump::Dispatch(e);
    };
    const Uint64 freq = SDL_GetPerformanceFrequency();
    // Length of one frame in counter ticks: a frequency of 1,000,000,000 at 60 frames per second
    // gives 16,666,666.
    const Uint64 frameTicks = freq / Uint64(std::max(1, options_.targetFrameRate));
    Uint64 next = SDL_GetPerformanceCounter();
    // A negative frame count means no limit, so only quitting or an error ends the loop.
    for (; rc == 0 && !engine.QuitRequested() && (s.frames < 0 || frame < s.frames); ++frame) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) handle(e);
        engine.Frame(); // draws and presents in its Render stage
        if (shotFailed) rc = 1;
        // Frame pacing: vsync may be unavailable (virtual displays), so wait for the target rate.
        // The wait is on the event queue, so an event is read (and stamped) as it arrives.
        next += frameTicks;
        for (Uint64 now = SDL_GetPerformanceCounter(); now < next && !engine.QuitRequested();
             now = SDL_GetPerformanceCounter()) {
            // Rounded down to whole milliseconds, so 16.6 ms left waits at most 16. The lost
            // fraction does not add up, because next is an absolute deadline that moves by one
            // frame length each time.
            const int waitMs = int((next - now) * 1000 / freq);
            // Time up (a wait that timed out is one as well): no more wake-ups than one sleep.
            if (waitMs < 1 || !SDL_WaitEventTimeout(&e, waitMs)) break;
            handle(e);
        }
        Uint64 now = SDL_GetPerformanceCounter();
        // More than four frames behind, about 67 ms at 60 per second, the schedule restarts from
        // now; otherwise the loop would run a burst of frames without waiting to catch up. Testing
        // now > next first keeps the unsigned subtraction from wrapping.
        if (now > next && now - next > frameTicks * 4) next = now;
    }
    // The order matters: the UI lets go of the renderer, the renderer goes before its window, and
    // the window before the video subsystem. The hook is cleared because it refers to local
    // variables of this function, while the UI lives on with the engine.
    ui.AttachRenderer(nullptr);
    ui.beforePresent = nullptr;
    Display::SetWindow(nullptr);
    renderer.reset();
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    Screen::Reset();
    return rc;
}

int RunApp(int argc, const char* const* argv, RunOptions options) {
    return AppRunner(std::move(options)).Run(argc, argv);
}

} // namespace engine
