// Cold start of the app: from the start of a new process to the first drawn frame of the home
// screen "Main", headless, for a returning user (a cached catalogue and a stored login in the data
// folder). Prints the figure of each run and their median; target under 300 ms.
//
// The driver starts itself again as the app for each run and hands the child the moment it was
// spawned (CLOCK_MONOTONIC, shared by both processes), so the figure includes loading the
// program and its libraries. The child runs the app's own frame loop and reports after the Render
// stage of the first frame in which "Main" is loaded; the server is not needed for that frame.
#include "Scripts/Define.h"
#include "core/Engine.h"
#include "ui/AppRunner.h"
#include "platform/Files.h"
#include "platform/SecureStore.h"
#include "platform/Settings.h"
#include "scene/SceneManager.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int RUNS = 9;
constexpr double TARGET_MS = 300;
constexpr const char* CHILD_FLAG = "--cold-start-child";

long long MonotonicNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000000000LL + now.tv_nsec;
}

// [SECTION] the child: the app itself, reporting its first frame of "Main"

int RunChild(int argc, char** argv, long long spawnedAt) {
    Define::ApplyDeployment(argc, argv);
    engine::RunOptions options{.defaultScene = Define::SCENE_MAIN};
    options.setup = [spawnedAt](engine::Engine& engine) {
        engine.AddStageHook(engine::Stage::EndOfFrame, [spawnedAt, &engine] {
            if (!engine.Scenes().IsLoaded(Define::SCENE_MAIN)) return;
            std::printf("%.3f\n", double(MonotonicNanoseconds() - spawnedAt) / 1e6);
            std::fflush(stdout);
            engine.Quit();
        });
    };
    return engine::RunApp(argc, argv, options);
}

// [SECTION] the driver

/// A data folder as a returning user leaves it: the catalogue cached, the login stored.
bool PrepareDataFolder(const fs::path& dir) {
    std::ifstream in(fs::path(TRAIN_SOURCE_ASSETS).parent_path() / "server" / "catalogue" / "games.json");
    std::stringstream games;
    games << in.rdbuf();
    if (games.str().empty()) return false;
    engine::Files::SetFallbackDataDir(dir);
    engine::Settings& settings = engine::Settings::Current();
    bool ok = settings.SetString(Define::PP_GameData, games.str()) &&
              settings.SetString(Define::PP_DataVersion, "cached,cached,cached") &&
              settings.SetString("account", "returning_user") && settings.Flush();
    ok = ok && engine::SecureStore::Current().SetString("access_token", "stored-access-token") &&
         engine::SecureStore::Current().SetString("authorization", "Bearer stored-access-token");
    engine::Settings::ResetCurrent();
    engine::SecureStore::ResetCurrent();
    return ok;
}

/// One cold start; the child's figure in milliseconds, or a negative value when it failed.
double RunOnce(const std::string& self, const fs::path& dataDir) {
    int out[2];
    if (pipe(out) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0); // the app's log lines
    const long long spawnedAt = MonotonicNanoseconds();
    std::vector<std::string> args = {
        self, CHILD_FLAG, std::to_string(spawnedAt), "--headless", "--data-dir", dataDir.string(), "--frames", "30"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, std::size_t(n));
    close(out[0]);
    if (spawned != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    // The figure is the last line the child printed (the app may print its own lines before).
    std::istringstream lines(text);
    double figure = -1;
    for (std::string line; std::getline(lines, line);) {
        char* end = nullptr;
        const double value = std::strtod(line.c_str(), &end);
        if (end && end != line.c_str() && *end == '\0') figure = value;
    }
    return figure;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::strcmp(argv[1], CHILD_FLAG) == 0) return RunChild(argc - 2, argv + 2, std::atoll(argv[2]));

    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    char pattern[] = "/tmp/cold-start-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const fs::path dataDir = pattern;
    if (!PrepareDataFolder(dataDir)) {
        std::fprintf(stderr, "cold_start: cannot prepare the data folder %s\n", pattern);
        return 1;
    }
    const std::string self = fs::canonical("/proc/self/exe").string();
    std::vector<double> figures;
    for (int run = 0; run < RUNS; ++run) {
        const double ms = RunOnce(self, dataDir);
        if (ms < 0) {
            std::fprintf(stderr, "cold_start: run %d did not draw \"Main\"\n", run + 1);
            continue;
        }
        std::printf("run %d: %.1f ms\n", run + 1, ms);
        figures.push_back(ms);
    }
    std::error_code ignored;
    fs::remove_all(dataDir, ignored);
    if (figures.empty()) return 1;
    const double first = figures.front();
    std::sort(figures.begin(), figures.end());
    const double median = figures[figures.size() / 2];
    std::printf("cold start to the first drawn frame of Main (headless, cached catalogue, stored login): "
                "first %.1f ms, median %.1f ms, slowest %.1f ms over %zu runs (target under %.0f ms)\n",
                first, median, figures.back(), figures.size(), TARGET_MS);
    return 0;
}
