/*
 * Checks how command-line arguments become run settings, then runs the built train-app as a
 * separate process and inspects the picture it leaves. Each process run gets its own temporary
 * folder for data, log and screenshot, and is judged by its status and by the PNG read back from
 * disk. An ASSERT that fails in a test body returns before the clean-up, which leaves the folder
 * and its log for inspection.
 */
#include "GfxTestSupport.h"

#include "core/CommandLine.h"
#include "ui/AppRunner.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <vector>

using namespace engine;

namespace {

// The process id keeps parallel test processes apart. Clearing first matters because ids are
// reused, and an old screenshot could pass for a new one.
std::filesystem::path TempDir(const char* name) {
    auto dir =
        std::filesystem::temp_directory_path() / (std::string("train-gfx-") + name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

std::shared_ptr<Texture> ReadPng(const std::filesystem::path& file) {
    // A file that cannot be opened simply yields no bytes, so the failure shows up in the PNG
    // decoding.
    std::ifstream in(file, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return Texture::FromPng(bytes);
}

// Distinct colours on a coarse grid: a blank or single-colour frame has one or two.
std::size_t Colours(const Texture& t) {
    std::set<std::tuple<int, int, int>> seen;
    // One pixel in 16 each way: a 1080 x 1920 frame costs 68 x 120 = 8160 reads.
    for (int y = 0; y < t.Height(); y += 16)
        for (int x = 0; x < t.Width(); x += 16) {
            Color c = t.GetPixel(x, y);
            seen.insert({int(c.r * 255), int(c.g * 255), int(c.b * 255)});
        }
    return seen.size();
}

// Single quotes keep spaces in a path from splitting the shell argument; the path itself must
// contain no single quote.
std::string Quote(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

TEST(AppRunner, SettingsFromTheCommandLine) {
    // Frames default to -1 for a plain windowed run and to 1 once --headless or --screenshot is
    // given. Rows with ok false leave the numbers at 0, and these are never compared.
    struct Case {
        std::vector<std::string> args;
        bool ok;
        bool headless;
        int frames, width, height;
    } cases[] = {
        {{}, true, false, -1, 540, 960},
        {{"--headless"}, true, true, 1, 1080, 1920},
        {{"--headless", "--frames", "5", "--width", "540", "--height", "960"}, true, true, 5, 540, 960},
        {{"--screenshot", "x.png"}, true, false, 1, 540, 960},
        {{"--frames", "0"}, false, false, 0, 0, 0},
        {{"--frames", "many"}, false, false, 0, 0, 0},
        {{"--width", "-3"}, false, false, 0, 0, 0},
        {{"--width", "100000"}, false, false, 0, 0, 0},
        {{"--screenshot"}, false, false, 0, 0, 0},
    };
    for (auto& c : cases) {
        std::string error;
        auto s = AppRunner::ParseSettings(CommandLine::Parse(c.args), RunOptions{.defaultScene = "Gallery"}, error);
        std::string what = c.args.empty() ? "(none)" : c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : "");
        // Must be an ASSERT: the lines below read the settings when the parse succeeded.
        ASSERT_EQ(s.has_value(), c.ok) << what << ": " << error;
        if (!s) {
            EXPECT_FALSE(error.empty()) << what;
            continue;
        }
        EXPECT_EQ(s->scene, "Gallery") << what;
        EXPECT_EQ(s->headless, c.headless) << what;
        EXPECT_EQ(s->frames, c.frames) << what;
        EXPECT_EQ(s->width, c.width) << what;
        EXPECT_EQ(s->height, c.height) << what;
    }
}

/// Runs train-app with `args` (its data in `dir`, its output in `dir`/log.txt) after `env`
/// (environment settings or a wrapper command); returns its exit status.
int RunApp(const std::filesystem::path& dir, const std::string& env, const std::string& args) {
    // The environment part comes first so that it can be assignments or a wrapper. 2>&1 follows
    // the file redirect so that errors land in the log too.
    const std::string cmd = env + " " + Quote(std::filesystem::path(TRAIN_BIN_DIR) / "train-app") + " " + args +
                            " --data-dir " + Quote(dir / "data") + " > " + Quote(dir / "log.txt") + " 2>&1";
    // This is the wait status, where an exit code of 1 typically shows as 256, so callers compare
    // it with 0 only.
    return std::system(cmd.c_str());
}

/// A screenshot of `width` x `height` with more than a blank or single-colour frame's colours.
void ExpectScreenshot(const std::filesystem::path& file, int width, int height) {
    auto png = ReadPng(file);
    ASSERT_TRUE(png) << "no PNG at " << file;
    EXPECT_EQ(png->Width(), width);
    EXPECT_EQ(png->Height(), height);
    EXPECT_GT(Colours(*png), 8u) << "the frame looks empty";
}

TEST(AppRunner, HeadlessRunWritesAScreenshotOfTheGallery) {
    auto dir = TempDir("headless");
    auto out = dir / "out.png";
    ASSERT_EQ(RunApp(dir, "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy",
                     "--headless --scene Gallery --frames 5 --screenshot " + Quote(out)),
              0)
        << "log: " << dir / "log.txt";
    ExpectScreenshot(out, 1080, 1920);
    std::filesystem::remove_all(dir);
}

TEST(AppRunner, AMissingSceneFailsTheRun) {
    auto dir = TempDir("missing");
    EXPECT_NE(
        RunApp(dir, "SDL_VIDEODRIVER=dummy", "--headless --scene NoSuchScene --screenshot " + Quote(dir / "out.png")),
        0);
    // A failed run must not leave a picture that could be taken for a good one.
    EXPECT_FALSE(std::filesystem::exists(dir / "out.png"));
    std::filesystem::remove_all(dir);
}

TEST(AppRunner, WindowOpensUnderXvfbAndTakesAScreenshot) {
    // Skips before any folder is made, so nothing is left to clean up.
    if (std::system("command -v xvfb-run > /dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
    auto dir = TempDir("window");
    auto out = dir / "window.png";
    // xvfb-run expects a command, so the driver settings go through env. The 1024-pixel-high
    // virtual screen has room for the default 540 x 960 window.
    ASSERT_EQ(RunApp(dir, "xvfb-run -a -s '-screen 0 1280x1024x24' env SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy",
                     "--scene Gallery --frames 10 --screenshot " + Quote(out)),
              0)
        << "log: " << dir / "log.txt";
    ExpectScreenshot(out, 540, 960);
    std::filesystem::remove_all(dir);
}

} // namespace
