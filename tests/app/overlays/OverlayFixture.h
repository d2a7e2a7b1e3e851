#pragma once
// A harness on the app's assets with a persistent base screen underneath the overlays: a canvas
// with its own input dispatcher and one button that counts its clicks.
#include "app/support/AppTestSupport.h"
#include "Language/LanguageService.h"
#include "Scripts/LoadingPanel.h"
#include "Scripts/MessagePanel.h"
#include "Scripts/Utils/Singleton.h"
#include "audio/AudioSystem.h"
#include "audio/NullAudioBackend.h"
#include "core/Json.h"
#include "testing/FakeServices.h"
#include "testing/Harness.h"
#include "testing/InputDriver.h"
#include "ui/Button.h"
#include "ui/InputDispatcher.h"
#include "ui/Text.h"

#include <gtest/gtest.h>

#include <algorithm>

class OverlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        Reset();
        const engine::JsonValue base = engine::JsonValue::parse(R"({
          "name": "Base",
          "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "size": [0, 0]},
          "components": [{"type": "Canvas"}],
          "children": [
            {"name": "EventSystem", "components": [{"type": "InputDispatcher"}]},
            {"name": "Button_Train", "rect": {"pos": [0, -600], "size": [600, 160]},
             "components": [{"type": "Image", "color": "#4C7DF0"}, {"type": "Button"}]}
          ]})");
        engine::Node* root = harness.Scenes().DontDestroyOnLoad(harness.Scenes().Build(base, "base screen"));
        baseDispatcher = root->Find("EventSystem")->GetComponent<engine::InputDispatcher>();
        root->Find("Button_Train")->GetComponent<engine::Button>()->onClick.AddListener([this] { ++baseClicks; });
        harness.StepFrame();
    }
    void TearDown() override { Reset(); }

    static void Reset() { apptest::ResetAppState(); }

    bool Loaded(const char* scene) { return harness.Scenes().IsLoaded(scene); }
    /// A node of the overlay screen `scene`, or nullptr when it is not loaded.
    engine::Node* InScene(const char* scene, const char* path) { return apptest::InScene(harness, scene, path); }
    std::string BoxText() {
        engine::Node* node = InScene("Message", "Panel_Message/Text_Content");
        return node ? node->GetComponent<engine::Text>()->text : "<no box>";
    }
    bool Visible(const char* scene, const char* path) {
        engine::Node* node = InScene(scene, path);
        return node && node->ActiveInHierarchy();
    }
    /// Taps the centre of a node of the box (press and release, a frame each).
    void TapBox(const char* path) {
        engine::Node* node = InScene("Message", path);
        ASSERT_TRUE(node) << path;
        input.Tap(engine::InputDriver::CenterOf(node));
    }
    void TapBase() { input.Tap("Base/Button_Train"); }
    /// Click sounds played so far (on the null audio backend).
    int Clicks() const { return apptest::ClickSounds(); }

    engine::FakeServices fakes;
    engine::Harness harness{{.echoLog = false}};
    engine::InputDriver input{harness};
    engine::InputDispatcher* baseDispatcher = nullptr;
    int baseClicks = 0;
};
