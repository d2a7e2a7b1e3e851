/*
 * Sets up a complete engine for one test and takes it down again. The constructor prepares the
 * global services (log, random numbers, screen, dates) before MakeEngine builds the engine, so
 * engine start-up already sees them, and the destructor undoes them after the engine is gone.
 * Every stepping method advances the app through Engine::Frame, with time coming from a FakeClock
 * that the engine owns and the harness only points to. Node lookups walk the roots of the loaded
 * scenes.
 */
#include "testing/Harness.h"

#include "core/Random.h"
#include "core/Screen.h"

#include <cmath>
#include <cstdlib>
#include <unistd.h>

#ifndef TRAIN_SOURCE_ASSETS
#define TRAIN_SOURCE_ASSETS "assets"
#endif

namespace engine {
namespace fs = std::filesystem;
namespace {

fs::path MakeTempDir() {
    fs::path base = fs::temp_directory_path();
    // mkdtemp overwrites the X characters in this buffer with the name it picked, so the string
    // must be writable and is itself the result.
    std::string pattern = (base / "train-test-XXXXXX").string();
    if (mkdtemp(pattern.data())) return pattern;
    // Fall back to a name of our own when mkdtemp is refused.
    fs::path dir = base / ("train-test-" + std::to_string(getpid()) + "-" + std::to_string(std::rand()));
    fs::create_directories(dir);
    return dir;
}

// Skips leading slashes, then splits at the first one left: "/Canvas/Panel/Button" returns
// "Canvas" and sets rest to "Panel/Button". Without a slash the whole text is returned and rest is
// empty. Both views point into the caller's text.
std::string_view FirstSegment(std::string_view path, std::string_view& rest) {
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
    auto slash = path.find('/');
    rest = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    return path.substr(0, slash);
}

} // namespace

fs::path Harness::SourceAssetsDir() { return TRAIN_SOURCE_ASSETS; }

Harness::Harness(HarnessDef def) {
    dataDir_ = MakeTempDir();
    Log::SetEcho(def.echoLog);
    // Subscribed before the engine exists, so lines logged during its start-up are captured too.
    logToken_ = Log::Subscribe([this](const std::string& text, const std::string& stack, LogKind kind) {
        logs_.push_back({text, stack, kind});
    });
    Rng::SeedDefaults(def.seed);
    Uuid::SetGenerator(nullptr);
    Screen::Reset();
    Screen::SetPixelSize(def.screenWidth, def.screenHeight);
    if (def.today) SetToday(*def.today);

    assetsDir_ = def.assetsDir.empty() ? SourceAssetsDir() : def.assetsDir;
    frameSeconds_ = def.frameSeconds;
    MakeEngine();
}

void Harness::MakeEngine() {
    auto clock = std::make_unique<FakeClock>(frameSeconds_);
    // The raw pointer is taken before ownership moves into the engine; it is valid only as long as
    // that engine lives.
    clock_ = clock.get();
    EngineDef ed;
    ed.clock = std::move(clock);
    ed.assetsDir = assetsDir_;
    ed.dataDir = dataDir_;
    ed.headless = true;
    engine_ = std::make_unique<Engine>(std::move(ed));
}

void Harness::RestartEngine() {
    // The old engine must be destroyed before the new one is constructed; assigning directly in
    // MakeEngine would have both alive for a moment.
    engine_.reset();
    MakeEngine();
}

Harness::~Harness() {
    // The engine goes first, while the log subscription, date source and data folder it may use
    // during shutdown still exist.
    engine_.reset();
    Log::Unsubscribe(logToken_);
    Log::SetEcho(true);
    Rng::ResetDefaults();
    Uuid::SetGenerator(nullptr);
    Dates::SetSource(nullptr);
    Screen::Reset();
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ec;
    fs::remove_all(dataDir_, ec);
}

bool Harness::LoadScene(std::string_view name) { return engine_->Scenes().LoadSingle(name); }

bool Harness::Boot(std::string_view name, int maxFrames) {
    auto op = engine_->Scenes().LoadSingleAsync(name);
    // Running out of frames makes Boot return false, but nothing here cancels the load.
    for (int i = 0; i < maxFrames && !op->IsDone(); ++i) engine_->Frame();
    return op->IsDone() && !op->Failed();
}

void Harness::StepFrames(int n) {
    for (int i = 0; i < n; ++i) engine_->Frame();
}

void Harness::StepSeconds(double seconds) {
    // The small tolerance keeps rounding in the summed frame times from costing an extra frame.
    // For 0.5 s at 1/60 s the target is just under 0.5, reached after 30 frames, and the guard
    // allows 32.
    double target = clock_->GameTime() + seconds - 1e-6;
    // Bounded so a paused clock cannot hang a test.
    int guard = static_cast<int>(std::ceil(seconds / std::max(1e-4f, clock_->FrameSeconds()))) + 2;
    while (clock_->GameTime() < target && guard-- > 0) engine_->Frame();
}

bool Harness::StepUntil(const std::function<bool()>& done, int maxFrames) {
    for (int i = 0; i < maxFrames; ++i) {
        if (done()) return true;
        engine_->Frame();
    }
    // One last test after the final frame, so a condition met by that frame still counts.
    return done();
}

void Harness::Pause(double seconds) {
    engine_->SetPaused(true);
    // Real time moves between the two calls, so code that compares the times of pause and resume
    // sees the gap.
    clock_->AddRealTime(seconds);
    engine_->SetPaused(false);
}

Node* Harness::FindOrNull(std::string_view path) const {
    std::string_view rest;
    std::string_view first = FirstSegment(path, rest);
    std::vector<Node*> roots = engine_->Scenes().AllRoots();
    Node* persistent = engine_->PersistentRoot();
    // First pass: the first segment must match a root's name. Children of the persistent root
    // count as roots themselves. When several roots share the name, a failed search in one goes on
    // to the next.
    for (Node* r : roots) {
        if (r == persistent) {
            for (auto& c : r->Children())
                if (c->Name() == first)
                    if (Node* n = c->FindOrNull(rest)) return n;
            continue;
        }
        if (r->Name() == first)
            if (Node* n = r->FindOrNull(rest)) return n;
    }
    // Second pass: the whole path is tried below each scene root, so "Panel/Button" can be found
    // under "Canvas". The persistent root is left out.
    for (Node* r : roots)
        if (r != persistent && !path.empty())
            if (Node* n = r->FindOrNull(path)) return n;
    return nullptr;
}

Node* Harness::Find(std::string_view path) const {
    Node* n = FindOrNull(path);
    if (!n) Log::Error("Harness: node '" + std::string(path) + "' not found in the loaded scenes");
    return n;
}

std::vector<LogEntry> Harness::LogsWith(LogKind kind, std::string_view fragment) const {
    std::vector<LogEntry> out;
    for (auto& e : logs_)
        if (e.kind == kind && (fragment.empty() || e.text.find(fragment) != std::string::npos)) out.push_back(e);
    return out;
}

void Harness::SetToday(LocalDate date) {
    today_ = date;
    // The source reads today_ at each call through this, which is why the destructor has to clear
    // it.
    Dates::SetSource([this] { return today_; });
}

} // namespace engine
