#pragma once
// Test harness: an Engine with a fake clock, a fresh temporary data folder, seeded randomness
// and captured log lines. Boot a scene, step frames or seconds, find nodes by path.
//
//   engine::Harness h({.assetsDir = TEST_FIXTURES});
//   ASSERT_TRUE(h.Boot("Main"));
//   h.StepSeconds(1.5);
//   EXPECT_TRUE(h.Find("Canvas/Panel/Button")->ActiveInHierarchy());
//
// One Harness at a time (it owns the current Engine). Main thread only. The harness outlives a
// test's locals: stop routines that point at them before the test body returns.
#include "core/Clock.h"
#include "core/Engine.h"
#include "core/Log.h"
#include "scene/SceneManager.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct HarnessDef {
    std::filesystem::path assetsDir{}; ///< empty = the source tree's assets
    std::uint64_t seed = 12345;        ///< seeds default Rngs and Uuid
    float frameSeconds = 1.f / 60.f;
    bool echoLog = true;              ///< also print log lines to stderr
    std::optional<LocalDate> today{}; ///< fixed local date (else the system's)
    int screenWidth = 1080, screenHeight = 1920;
};

struct LogEntry {
    std::string text;
    std::string stack;
    LogKind kind;
};

class Harness {
public:
    explicit Harness(HarnessDef def = {});
    ~Harness();
    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;

    Engine& GetEngine() { return *engine_; }
    FakeClock& Clock() { return *clock_; }
    SceneManager& Scenes() { return engine_->Scenes(); }
    const std::filesystem::path& DataDir() const { return dataDir_; }

    /// Loads the scene as the only one, at once.
    bool LoadScene(std::string_view name);
    /// Loads the scene asynchronously and steps frames until it is loaded (at most maxFrames).
    bool Boot(std::string_view name, int maxFrames = 10);

    /// A later start of the app: a new Engine (fresh services, a new clock at 0) on the same
    /// data and assets folders. Pointers into the old engine are gone.
    void RestartEngine();

    void StepFrame() { engine_->Frame(); }
    void StepFrames(int n);
    /// Steps whole frames until at least `seconds` of game time passed.
    void StepSeconds(double seconds);
    /// Steps until `done` holds (tested before each frame); false after maxFrames.
    bool StepUntil(const std::function<bool()>& done, int maxFrames = 600);
    /// The app goes to the background for `seconds` of real time and comes back:
    /// OnPause(true), real time moves on by `seconds` (no frame runs), OnPause(false).
    void Pause(double seconds);

    /// "Canvas/Panel/Button": the first segment names a root of a loaded scene (or a persistent
    /// node); otherwise the path is tried under each root. Logs an error when missing.
    Node* Find(std::string_view path) const;
    Node* FindOrNull(std::string_view path) const;

    // [SECTION] captured log
    const std::vector<LogEntry>& Logs() const { return logs_; }
    void ClearLogs() { logs_.clear(); }
    /// Log entries of `kind` whose text contains `fragment`.
    std::vector<LogEntry> LogsWith(LogKind kind, std::string_view fragment = {}) const;
    bool HasLog(LogKind kind, std::string_view fragment = {}) const { return !LogsWith(kind, fragment).empty(); }

    void SetToday(LocalDate date);

    /// Source-tree assets folder (compile definition TRAIN_SOURCE_ASSETS).
    static std::filesystem::path SourceAssetsDir();

private:
    void MakeEngine();

    std::filesystem::path dataDir_, assetsDir_;
    float frameSeconds_ = 1.f / 60.f;
    FakeClock* clock_ = nullptr;
    std::unique_ptr<Engine> engine_;
    std::vector<LogEntry> logs_;
    int logToken_ = 0;
    LocalDate today_;
};

} // namespace engine
