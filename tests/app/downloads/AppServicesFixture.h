#pragma once
// A harness with every platform service faked, a small English string table, composed server
// addresses and helpers for the message box, pictures and the download folder. Shared by the
// device, download and catalogue tests.
#include "app/support/AppTestSupport.h"
#include "Language/LanguageService.h"
#include "Scripts/Define.h"
#include "Scripts/LoadingPanel.h"
#include "Scripts/MessagePanel.h"
#include "Scripts/Utils/Lang.h"
#include "Scripts/Utils/Singleton.h"
#include "Scripts/Utils/Utils.h"
#include "testing/FakeServices.h"
#include "testing/Harness.h"
#include "testing/InputDriver.h"
#include "ui/Text.h"
#include "gfx/Texture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

class AppServicesTest : public ::testing::Test {
protected:
    static constexpr const char* TIMEOUT_TEXT = "Timed out";
    static constexpr const char* CRASH_TEXT = "Something went wrong";
    static constexpr const char* FILE_URL = "https://files.test/files/";

    void SetUp() override {
        Reset();
        Define::RESTFUL_URL = "https://api.test/";
        Define::FILE_URL = FILE_URL;
        Lang::Instance()->setLanguage(std::string("<lang><English>") + "<string name=\"timeout\">" + TIMEOUT_TEXT +
                                          "</string><string name=\"crash\">" + CRASH_TEXT +
                                          "</string><string name=\"server_timeout\">Busy</string>"
                                          "<string name=\"notification\">Train again, {0} day(s) passed</string>"
                                          "</English></lang>",
                                      "English");
        utils = Utils::Instance();
        harness.StepFrame(); // the download folder is made on the first frame
    }
    void TearDown() override {
        fakes.fetch->ReleaseAll();
        Reset();
    }
    static void Reset() {
        apptest::ResetAppState();
        Utils::SetNowSource({});
    }

    /// Steps frames until `done` holds, giving worker threads time between frames (bounded).
    bool StepUntil(const std::function<bool()>& done, int maxFrames = 3000) {
        return apptest::StepUntilAnswered(harness, done, maxFrames, std::chrono::microseconds(200));
    }

    /// The text of the message box on screen, or "" when none is up.
    std::string BoxText() {
        StepUntil([] { return MessagePanel::IsShow() || MessagePanel::QueueCount() == 0; }, 20);
        harness.StepFrames(2);
        engine::Scene* scene = harness.Scenes().GetScene(Define::SCENE_MESSAGE);
        engine::Node* node = scene && scene->Root() ? scene->Root()->FindOrNull("Panel_Message/Text_Content") : nullptr;
        return node ? node->GetComponent<engine::Text>()->text : "";
    }
    /// Presses the one button of the box on screen and lets the next box come up.
    void PressBoxOk() {
        engine::Scene* scene = harness.Scenes().GetScene(Define::SCENE_MESSAGE);
        engine::Node* node = scene && scene->Root() ? scene->Root()->FindOrNull("Panel_Message/Button_Enter") : nullptr;
        ASSERT_TRUE(node) << "no message box is up";
        harness.StepFrames(20); // past the pop-in
        input.Tap(engine::InputDriver::CenterOf(node));
        harness.StepFrames(3);
    }

    static engine::Bytes Png(int width, int height) {
        const std::vector<unsigned char> png =
            engine::Texture::Solid(width, height, engine::Color{0.2f, 0.6f, 0.9f, 1.f})->ToPng();
        return engine::Bytes(png.begin(), png.end());
    }
    std::filesystem::path Downloads() const { return harness.DataDir() / "Downloads"; }
    /// Every regular file under the harness's data folder, relative to it, except the upload
    /// outbox's (the errors a test provokes leave crash reports there).
    std::vector<std::string> FilesUnderDataDir() const {
        std::vector<std::string> out;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(harness.DataDir())) {
            const std::string path = std::filesystem::relative(entry.path(), harness.DataDir()).string();
            if (entry.is_regular_file() && path.rfind(std::string(UploadOutbox::FOLDER) + "/", 0) != 0)
                out.push_back(path);
        }
        return out;
    }

    engine::FakeServices fakes;
    engine::Harness harness{{.echoLog = false}};
    engine::InputDriver input{harness};
    Utils* utils = nullptr;
};
