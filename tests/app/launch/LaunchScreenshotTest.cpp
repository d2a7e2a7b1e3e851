// Each page of the launch screen in Chinese, written as PNG files under the build's
// bin/screenshots/launch/ and checked at its primary button: the page on screen is the one asked
// for, laid out where the assets put it.
#include "AppScreenFixture.h"

#include "Scripts/Utils/Utils.h"
#include "testing/Screenshot.h"
#include "ui/Dropdown.h"
#include "ui/InputField.h"
#include "ui/ScrollRect.h"
#include "gfx/Texture.h"
#include "ui/Toggle.h"

#include <cmath>
#include <filesystem>

namespace {

constexpr int SHOT_WIDTH = 540, SHOT_HEIGHT = 960; // half the canvas
constexpr const char* LAUNCH = "Launch";

class LaunchScreenshotTest : public AppScreenTest {
protected:
    void SetUp() override {
        AppScreenTest::SetUp();
        Utils::Instance();
        ASSERT_TRUE(harness.Boot(LAUNCH));
        harness.StepFrame();
    }

    void Shoot(const std::string& name) {
        harness.StepSeconds(0.6); // page clips and the vector pictures settle
        const auto file = std::filesystem::path(TRAIN_BIN_DIR) / "screenshots" / "launch" / (name + ".png");
        ASSERT_TRUE(engine::SaveScreenshot(harness.GetEngine(), file, SHOT_WIDTH, SHOT_HEIGHT));
        frame = engine::CaptureFrame(harness.GetEngine(), SHOT_WIDTH, SHOT_HEIGHT);
        ASSERT_TRUE(frame);
    }
    /// Whether the pixel at the centre of a node of the launch screen is the primary colour.
    bool PrimaryAt(const std::string& path) {
        engine::Node* node = InScene(LAUNCH, "Panel/" + path);
        if (!node || !frame) return false;
        const engine::Rect r = node->WorldRect();
        const float scale = float(SHOT_WIDTH) / 1080.f;
        // A little left of the centre, beside the label.
        const engine::Color c =
            frame->GetPixel(int((r.x + r.w * 0.1f) * scale), int((1920.f - (r.y + r.h * 0.5f)) * scale));
        return std::abs(c.r * 255 - 0x4C) < 12 && std::abs(c.g * 255 - 0x7D) < 12 && std::abs(c.b * 255 - 0xF0) < 12;
    }
    void TapPage(const std::string& path) {
        Tap(LAUNCH, "Panel/" + path);
        harness.StepSeconds(0.5);
    }

    std::shared_ptr<engine::Texture> frame;
};

TEST_F(LaunchScreenshotTest, EveryPageInChinese) {
    Shoot("login");
    EXPECT_TRUE(PrimaryAt("Image_Login/Button_Login"));

    TapPage("Image_Login/Button_Register");
    Get<engine::InputField>(LAUNCH, "Panel/Image_Register/InputField_Account")->SetText("amy_chen");
    Get<engine::InputField>(LAUNCH, "Panel/Image_Register/InputField_Password")->SetText("abcd1234");
    Get<engine::Toggle>(LAUNCH, "Panel/Image_Register/Toggle_Privacy")->SetIsOn(true);
    Shoot("register");
    EXPECT_TRUE(PrimaryAt("Image_Register/Button_Next"));

    TapPage("Image_Register/Button_Privacy");
    Shoot("privacy");
    EXPECT_FALSE(PrimaryAt("Image_Register/Button_Next")) << "the privacy text covers the registration page";
    Get<engine::ScrollRect>(LAUNCH, "Panel/Panel_Privacy/Scroll View")->SetVerticalNormalizedPosition(0);
    Shoot("privacy_end");

    ActionManager::Instance()->Back();
    harness.StepSeconds(0.5);
    Answer("account/check", "{}");
    Tap(LAUNCH, "Panel/Image_Register/Button_Next");
    Settle();
    NextBox();
    ConfirmBox();
    Tap(LAUNCH, "Panel/Image_Register_2/Toggle_2");
    Get<engine::Dropdown>(LAUNCH, "Panel/Image_Register_2/Dropdown_Year")->SetValue(40);
    Get<engine::Dropdown>(LAUNCH, "Panel/Image_Register_2/Dropdown_Education")->SetValue(6);
    Shoot("register_2");
    EXPECT_TRUE(PrimaryAt("Image_Register_2/Button_Register"));

    Tap(LAUNCH, "Panel/Image_Register_2/Dropdown_Year");
    Shoot("register_2_years");
}

} // namespace
