#pragma once
// Helpers the app's fixtures share: the app's state back to a fresh start, finding nodes of a
// loaded screen, stepping frames while request workers answer in real time, counting clicks.
#include "Language/LanguageService.h"
#include "Scripts/Define.h"
#include "Scripts/Game/Game.h"
#include "Scripts/HomePanel.h"
#include "Scripts/LoadingPanel.h"
#include "Scripts/MessagePanel.h"
#include "Scripts/Network/Restful.h"
#include "Scripts/Network/UploadOutbox.h"
#include "Scripts/Utils/Singleton.h"
#include "audio/AudioSystem.h"
#include "audio/NullAudioBackend.h"
#include "net/TlsSettings.h"
#include "core/Node.h"
#include "scene/SceneManager.h"
#include "testing/Harness.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace apptest {

/// The deployment settings and the statics the app names (Game.mode, HomePanel.panelIndex) as a
/// new process has them; everything else starts fresh with each Engine.
inline void ResetAppState() {
    Define::ResetForTests();
    HomePanel::panelIndex = 0;
    Game::mode = GameMode::Exam;
}

/// Points the app at a server on loopback: its REST and push ports and the CA file it trusts.
inline bool PointAppAt(int restPort, int wsPort, const std::string& caFile) {
    Define::Deployment deployment;
    deployment.restfulPort = std::to_string(restPort);
    deployment.websocketPort = std::to_string(wsPort);
    if (!Define::SetDeployment(deployment)) return false;
    engine::TlsSettings::SetCaFile(caFile);
    return true;
}

/// A node of the loaded screen `scene` by path from its root, or nullptr.
inline engine::Node* InScene(engine::Harness& harness, const char* scene, const std::string& path) {
    engine::Scene* s = harness.Scenes().GetScene(scene);
    return s && s->Root() ? s->Root()->FindOrNull(path) : nullptr;
}

/// A component of such a node, or nullptr.
template <class T> T* InSceneComponent(engine::Harness& harness, const char* scene, const std::string& path) {
    engine::Node* node = InScene(harness, scene, path);
    return node ? node->GetComponent<T>() : nullptr;
}

/// Waits until no request worker is running, `rounds` times 5 ms at most.
inline void WaitForRequestWorkers(int rounds = 2000) {
    Restful* restful = Restful::Instance();
    for (int i = 0; restful && restful->PendingCount() > 0 && i < rounds; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

/// Steps at most `frames` frames until `done` holds, pausing `pause` of real time after each so
/// that worker threads can answer.
inline bool StepUntilAnswered(engine::Harness& harness, const std::function<bool()>& done, int frames,
                              std::chrono::microseconds pause = std::chrono::milliseconds(1)) {
    for (int i = 0; i < frames; ++i) {
        if (done()) return true;
        harness.StepFrame();
        std::this_thread::sleep_for(pause);
    }
    return done();
}

/// Steps frames with short real pauses until `done` holds or `realSeconds` have passed.
inline bool StepForRealTime(engine::Harness& harness, const std::function<bool()>& done, double realSeconds = 30) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(realSeconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        harness.StepFrame();
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    return true;
}

/// Click sounds played so far on the null audio backend (-1 without it).
inline int ClickSounds() {
    engine::AudioSystem* audio = engine::AudioSystem::Get();
    engine::NullAudioBackend* null = audio ? audio->Null() : nullptr;
    if (!null) return -1;
    return int(std::count_if(null->Played().begin(), null->Played().end(),
                             [](const auto& record) { return record.clip == "Sounds/click"; }));
}

} // namespace apptest
