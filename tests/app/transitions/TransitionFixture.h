#pragma once
// The demo screens of the source assets (each with the SceneLoader template) on fake services and
// the null audio backend; frames of 1/16 s keep game times exact in binary.
#include "Scripts/Define.h"
#include "Scripts/Utils/Singleton.h"
#include "Scripts/Utils/Utils.h"
#include "audio/AudioSystem.h"
#include "audio/NullAudioBackend.h"
#include "testing/FakeServices.h"
#include "testing/Harness.h"
#include "testing/Screenshot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

class TransitionTest : public ::testing::Test {
protected:
    static constexpr float FRAME = 1.f / 16;

    void SetUp() override {
        Define::ResetForTests();
        ASSERT_TRUE(harness.Boot("DemoA"));
    }
    void TearDown() override { Define::ResetForTests(); }

    std::string ActiveScene() { return harness.Scenes().ActiveSceneName(); }
    double Now() { return harness.GetEngine().GetClock().GameTime(); }
    /// The transition picture of the loaded screen.
    engine::Node* Cover() { return harness.FindOrNull("Canvas/SceneLoader/Transition"); }
    bool Covering() { return Cover() && Cover()->ActiveInHierarchy(); }

    /// Writes a PNG of the frame into $TRAIN_SCREENSHOT_DIR when that is set.
    void Screenshot(const std::string& name) {
        const char* dir = std::getenv("TRAIN_SCREENSHOT_DIR");
        if (!dir || !*dir) return;
        EXPECT_TRUE(
            engine::SaveScreenshot(harness.GetEngine(), std::filesystem::path(dir) / (name + ".png"), 540, 960));
    }

    engine::FakeServices fakes;
    engine::Harness harness{{.frameSeconds = FRAME, .echoLog = false}};
};
