/*
 * Connects the app to the engine's frame loop: OnCreate sets up the display and the log
 * subscription, Update flushes error reports, polls reminders and routes the back key, and
 * OnDestroy ends the subscription. Logged errors travel through HandleLog to CrashReports and, on
 * the game screen, also stop the run. The IPv6-only check has a blocking and a pollable form,
 * which share one lookup worker and one reading of its answer. File writes take turns under
 * ioLock: SaveToFile queues them to the main dispatcher, while WriteFile runs on the calling
 * thread.
 */
#include "Scripts/Utils/Utils.h"

#include "Scripts/Define.h"
#include "Scripts/Game/Game.h"
#include "Scripts/Loading/SceneLoader.h"
#include "Scripts/LoadingPanel.h"
#include "Scripts/Utils/ActionManager.h"
#include "Scripts/Network/Restful.h"
#include "Scripts/Utils/CrashReports.h"
#include "core/Dispatcher.h"
#include "core/Node.h"
#include "input/Input.h"
#include "net/Fetch.h"
#include "platform/Device.h"
#include "platform/Notifications.h"

#include <algorithm>
#include <filesystem>

// The frame hooks (reminders, the back key), error reports, network and device facts, screen
// changes and file writes. Downloads and pictures: UtilsDownloads.cpp; the reminder:
// UtilsNotifications.cpp; the safe area: UtilsSafeArea.cpp.

ENGINE_REGISTER_COMPONENT(Utils)

// [SECTION] start-up and frame hooks

void Utils::OnCreate() {
    // Downloaded pictures and sounds are the only local files fetched by address.
    engine::Fetch::AllowLocalFolder(Define::DOWNLOAD_PATH());
    engine::Device& device = engine::Device::Current();
    device.SetKeepAwake(true);
    device.SetTextureDownscale(0);
    constexpr int HIGH_REFRESH_RATE = 90;
    // There are just two targets: a 120 Hz display is driven at 90, a 75 Hz one at 60.
    device.SetTargetFrameRate(device.Screen().refreshRate >= HIGH_REFRESH_RATE ? HIGH_REFRESH_RATE : 60);
    // The id 0 means no subscription. Without this test a second OnCreate would subscribe again
    // and HandleLog would run twice for one log entry.
    if (!logSubscription) logSubscription = engine::Log::Subscribe(&Utils::HandleLog);
    engine::Dispatcher::Main().Post([] {
        // Declared outside the locked block so that the error is logged after ioLock is released:
        // logging runs HandleLog, and the mutex is not recursive, so a write reached from there
        // would block on it. An existing folder leaves the default result, which has to count as
        // success.
        engine::FileResult result;
        {
            std::lock_guard lock(ioLock);
            const std::string folder = Define::DOWNLOAD_PATH();
            if (!engine::Files::DirExists(folder)) result = engine::Files::CreateDir(folder);
        }
        if (!result) engine::Log::Error("[Utils] Cannot create the download folder: " + result.error);
    });
}

void Utils::OnDestroy() {
    if (logSubscription) engine::Log::Unsubscribe(logSubscription);
    logSubscription = 0;
}

void Utils::Update() {
    CrashReports::Flush();
    engine::Notifications::Current().Poll(Now());
    if (engine::Input::BackKeyDown() && !LoadingPanel::IsShow())
        if (ActionManager* actions = ActionManager::Instance()) actions->Back();
}

void Utils::OnPause(bool paused) {
    if (!paused) SendRepeatingNotification();
}

// [SECTION] error reports

void Utils::HandleLog(const std::string& logString, const std::string& stackTrace, engine::LogKind type) {
    if (type != engine::LogKind::Error && type != engine::LogKind::Exception) return;
    if (logString.find("get_HasShutdownStarted") != std::string::npos) return;
    // An error logged while a report is being queued is not reported again.
    static bool reporting = false;
    if (reporting) return;
    reporting = true;
    CrashReports::Report(logString, stackTrace);
    // An error can be logged while no engine is running, so the active screen is asked for only
    // when there is one.
    engine::Engine* engine = engine::Engine::CurrentOrNull();
    if (Game::self && engine && engine->Scenes().ActiveSceneName() == Define::SCENE_GAME) Game::self->StopOnError();
    reporting = false;
}

void Utils::Log(int type, const std::string& message, const std::string& remark) {
    Restful* restful = Restful::Instance();
    if (!restful) return;
    engine::JsonValue body = engine::JsonValue::object();
    body["type"] = type;
    body["message"] = CrashReports::WithoutSecrets(message);
    body["remark"] = CrashReports::WithoutSecrets(remark);
    restful->Request(Define::API_Log, body, {}, {{"Authorization", ""}});
}

// [SECTION] network and device

bool Utils::IsNetwork() { return engine::Device::Current().IsNetworkReachable(); }

std::string Utils::IPv6CheckHost() { return Define::HOST_LIST[Define::Taiwan]; }

namespace {

// Reads both unclear outcomes, no answer in time and a failed lookup, as "not IPv6-only". A host
// that resolves to both families also gives false; only IPv6 without IPv4 gives true.
bool IsIPv6OnlyAnswer(const std::optional<engine::AddressFamilies>& answer) {
    if (!answer) {
        engine::Log::Warning("[Utils] The IPv6-only check got no answer in time; assuming IPv4 works");
        return false;
    }
    if (!answer->resolved) {
        engine::Log::Info("[Utils] The IPv6-only check failed: " + answer->error);
        return false;
    }
    return answer->hasV6 && !answer->hasV4;
}

} // namespace

Utils::IPv6OnlyCheck Utils::StartIPv6OnlyCheck(std::chrono::milliseconds limit) {
    IPv6OnlyCheck check;
    // Set before the lookup starts, so the time spent starting it counts against the limit. On the
    // early return below, lookup stays null, which Ready() takes as finished and Answer() as
    // false.
    check.deadline = std::chrono::steady_clock::now() + limit;
    if (!IsNetwork()) return check;
    // The lookup may hang on a broken network: it runs on one worker owned here, which keeps the
    // device alive while it asks it, and an answer after the limit is dropped.
    static engine::AddressLookup lookup;
    check.lookup = lookup.Start(engine::Device::CurrentShared(), IPv6CheckHost());
    return check;
}

bool Utils::IPv6OnlyCheck::Ready() const {
    return !lookup || lookup->Ready() || std::chrono::steady_clock::now() >= deadline;
}

// The zero wait only collects an answer that is already there. Call it once Ready() is true:
// earlier, a lookup still running would be read as one that missed its limit, with the warning
// logged and false returned.
bool Utils::IPv6OnlyCheck::Answer() const {
    return lookup && IsIPv6OnlyAnswer(lookup->Wait(std::chrono::milliseconds(0)));
}

bool Utils::IsIPv6Only(std::chrono::milliseconds limit) {
    IPv6OnlyCheck check = StartIPv6OnlyCheck(limit);
    // Waits on the lookup itself for the full limit; the deadline in the check serves only the
    // polling form.
    return check.lookup && IsIPv6OnlyAnswer(check.lookup->Wait(limit));
}

std::string Utils::GetDeviceID() { return engine::Device::Current().DeviceId(); }

// [SECTION] children

Utils::Shared& Utils::Hand() { return engine::Engine::Current().Services().Get<Shared>(); }

void Utils::RemoveAllChild(engine::Node* parent, const std::vector<engine::Node*>& ignores) {
    if (!parent) return;
    // Held through the destruction below and not recursive, so nothing that runs while a child is
    // destroyed may call RemoveAllChild again.
    std::lock_guard lock(destroyListLock);
    // Collects first and destroys in a second pass. Destroying inside this loop could shift the
    // remaining children: with child 0 gone, index 1 would be the former child 2 and the former
    // child 1 would be skipped.
    for (std::size_t i = 0; i < parent->ChildCount(); ++i) {
        engine::Node* child = parent->Child(i);
        if (std::find(ignores.begin(), ignores.end(), child) == ignores.end()) Hand().destroyList.push_back(child);
    }
    for (engine::Node* child : Hand().destroyList) child->DestroyNow();
    // The list outlives this call, so pointers left in it would be destroyed a second time by the
    // next one.
    Hand().destroyList.clear();
}

// [SECTION] screen changes

void Utils::FadeScene(const std::string& sceneName, bool fading) {
    // Recorded before any check, so the name changes even when the loader is missing or busy and
    // the screen stays.
    currentSceneName = sceneName;
    engine::Engine* engine = engine::Engine::CurrentOrNull();
    if (!engine) return;
    if (!fading) {
        sceneFadeState = 1;
        engine->Scenes().LoadSingle(sceneName);
        return;
    }
    engine::Node* node = engine->Scenes().FindActive("SceneLoader");
    SceneLoader* loader = node ? node->GetComponent<SceneLoader>() : nullptr;
    if (!loader) {
        engine::Log::Warning("[Utils] FadeScene('" + sceneName +
                             "'): the screen has no active \"SceneLoader\"; add the template Prefabs/SceneLoader.");
        return;
    }
    if (loader->IsLoading()) return;
    loader->LoadScene(sceneName);
}

// [SECTION] files

void Utils::SaveToFile(std::shared_ptr<const engine::Bytes> bytes, std::string path,
                       std::function<void(const std::string& path)> callback) {
    if (!bytes) return;
    if (!engine::Engine::CurrentOrNull()) return;
    // The closure owns the bytes, the path and the callback, because the write may run after the
    // caller's own copies are gone.
    engine::Dispatcher::Main().Post([bytes = std::move(bytes), path = std::move(path), callback = std::move(callback)] {
        const engine::FileResult result = WriteFile(path, *bytes);
        if (!result) {
            engine::Log::Error("[Utils] SaveToFile failed: " + result.error);
            return;
        }
        if (callback) callback(path);
    });
}

engine::FileResult Utils::WriteFile(const std::string& path, const engine::Bytes& bytes) {
    std::lock_guard lock(ioLock);
    // The default result must count as success: for a bare name such as "a.png" the parent is
    // empty, no folder is created, and the write still has to run.
    engine::FileResult result;
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) result = engine::Files::CreateDir(parent);
    if (result) result = engine::Files::WriteAllBytes(path, bytes);
    return result;
}
