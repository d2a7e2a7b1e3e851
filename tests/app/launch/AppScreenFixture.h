#pragma once
// A harness on the app's assets with every platform service faked, the Chinese texts loaded and
// helpers for the app's screens: nodes by scene, the message box, scripted server answers and
// waiting for requests made on worker threads.
#include "app/support/AppTestSupport.h"
#include "Language/LanguageInfo.h"
#include "Language/LanguageService.h"
#include "Scripts/Define.h"
#include "Scripts/HomePanel.h"
#include "Scripts/LoadingPanel.h"
#include "Scripts/MessagePanel.h"
#include "Scripts/Network/Restful.h"
#include "Scripts/Utils/ActionManager.h"
#include "Scripts/Utils/Lang.h"
#include "Scripts/Utils/Singleton.h"
#include "audio/AudioSystem.h"
#include "audio/NullAudioBackend.h"
#include "core/Json.h"
#include "testing/FakeServices.h"
#include "testing/Harness.h"
#include "testing/InputDriver.h"
#include "ui/Text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

class AppScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        Reset();
        Define::InitURL(Define::Taiwan, false);
        Lang::Instance()->LoadAsset("Chinese");
        LanguageService::Instance().SetLanguage(LanguageInfo("Chinese"));
    }
    void TearDown() override {
        WaitForWorkers();
        Reset();
    }

    static void Reset() { apptest::ResetAppState(); }

    static void WaitForWorkers() { apptest::WaitForRequestWorkers(); }

    /// Steps frames until `done` holds, giving worker threads time between frames (bounded).
    bool StepUntil(const std::function<bool()>& done, int frames = 1500) {
        return apptest::StepUntilAnswered(harness, done, frames);
    }
    /// Steps until every request has been answered and its handler ran (bounded).
    void Settle() {
        StepUntil([] { return Restful::Instance()->PendingCount() == 0; });
        harness.StepFrames(3);
    }

    bool Loaded(const char* scene) { return harness.Scenes().IsLoaded(scene); }
    /// A node of `scene` by path from its root, or nullptr.
    engine::Node* InScene(const char* scene, const std::string& path) { return apptest::InScene(harness, scene, path); }
    template <class T> T* Get(const char* scene, const std::string& path) {
        return apptest::InSceneComponent<T>(harness, scene, path);
    }
    bool Visible(const char* scene, const std::string& path) {
        engine::Node* node = InScene(scene, path);
        return node && node->ActiveInHierarchy();
    }
    /// Taps a node of `scene`; fails the test when it is missing.
    void Tap(const char* scene, const std::string& path) {
        engine::Node* node = InScene(scene, path);
        ASSERT_TRUE(node) << scene << ": " << path;
        input.Tap(engine::InputDriver::CenterOf(node));
    }

    /// The text of the message box on screen, or "<no box>".
    std::string BoxText() {
        auto* text = Get<engine::Text>("Message", "Panel_Message/Text_Content");
        return text && Loaded("Message") ? text->text : "<no box>";
    }
    /// Presses the box's one button (or OK) and lets the next box come.
    void ConfirmBox() {
        const char* path =
            Visible("Message", "Panel_Message/Button_Enter") ? "Panel_Message/Button_Enter" : "Panel_Message/Button_Ok";
        Tap("Message", path);
        harness.StepFrames(2);
    }
    void CancelBox() {
        Tap("Message", "Panel_Message/Button_Cancel");
        harness.StepFrames(2);
    }
    /// Waits for the next box (bounded) and returns its text.
    std::string NextBox() {
        StepUntil([this] { return MessagePanel::IsShow() && Loaded("Message"); }, 300);
        return BoxText();
    }

    /// The bodies of requests made to `path`, parsed.
    std::vector<engine::JsonValue> Bodies(const std::string& path) {
        std::vector<engine::JsonValue> bodies;
        for (const engine::HttpRequest& request : fakes.http->RequestsTo(path))
            bodies.push_back(request.body.empty() ? engine::JsonValue() : engine::JsonValue::parse(request.body));
        return bodies;
    }
    /// Scripts a JSON answer with status 200 for `path`.
    void Answer(const std::string& path, const std::string& json) {
        fakes.http->Script(path, engine::FakeHttpReply::Status(200, json));
    }

    /// Click sounds played so far.
    static int Clicks() { return apptest::ClickSounds(); }

    engine::FakeServices fakes;
    engine::Harness harness{{.echoLog = false, .today = engine::LocalDate{2025, 6, 1}}};
    engine::InputDriver input{harness};
};
