// The overlays drawn over a real screen: each message form and the loading overlay, written as
// PNG files under the build's bin/screenshots/overlays/ and checked at a few telling pixels.
#include "app/support/AppTestSupport.h"
#include "Scripts/LoadingPanel.h"
#include "Scripts/MessagePanel.h"
#include "Scripts/Utils/Singleton.h"
#include "testing/FakeServices.h"
#include "testing/Harness.h"
#include "testing/InputDriver.h"
#include "testing/Screenshot.h"
#include "ui/Text.h"
#include "gfx/Texture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace {

constexpr int SHOT_WIDTH = 540, SHOT_HEIGHT = 960; // half the canvas

struct Rgb {
    int r, g, b;
    int Brightness() const { return r + g + b; }
};

class OverlayScreenshotTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(harness.Boot("Gallery"));
        background = engine::CaptureFrame(harness.GetEngine(), SHOT_WIDTH, SHOT_HEIGHT);
        ASSERT_TRUE(background);
    }
    void TearDown() override {}

    /// Lets the overlay finish appearing, writes the frame as `name`.png and keeps it for reads.
    void Shoot(const char* name) {
        harness.StepSeconds(0.5);
        const std::filesystem::path file =
            std::filesystem::path(TRAIN_BIN_DIR) / "screenshots" / "overlays" / (std::string(name) + ".png");
        ASSERT_TRUE(engine::SaveScreenshot(harness.GetEngine(), file, SHOT_WIDTH, SHOT_HEIGHT));
        frame = engine::CaptureFrame(harness.GetEngine(), SHOT_WIDTH, SHOT_HEIGHT);
        ASSERT_TRUE(frame);
    }

    /// Pixel at a canvas point (1080 x 1920 units, y up).
    static Rgb At(const engine::Texture& t, engine::Vec2 canvas) {
        const float scale = float(t.Width()) / 1080.f;
        engine::Color c = t.GetPixel(int(canvas.x * scale), int((1920.f - canvas.y) * scale));
        return {int(std::lround(c.r * 255)), int(std::lround(c.g * 255)), int(std::lround(c.b * 255))};
    }

    engine::Node* InScene(const char* scene, const char* path) { return apptest::InScene(harness, scene, path); }

    /// The canvas point `inset` units inside the left edge of a node, at its vertical middle.
    engine::Vec2 InsideLeftEdge(const char* scene, const char* path, float inset) {
        engine::Node* node = InScene(scene, path);
        EXPECT_TRUE(node) << path;
        if (!node) return {};
        const engine::Rect r = node->WorldRect(); // the harness screen is the canvas size
        return {r.x + inset, r.y + r.h / 2};
    }

    void ExpectDimmed(engine::Vec2 canvas) {
        const Rgb before = At(*background, canvas), after = At(*frame, canvas);
        EXPECT_LT(after.Brightness(), before.Brightness() * 7 / 10) << "the screen behind is dimmed";
        EXPECT_GT(after.Brightness(), 0) << "but still shows through";
    }
    static void ExpectNear(Rgb got, Rgb want, const char* what) {
        EXPECT_LE(std::abs(got.r - want.r) + std::abs(got.g - want.g) + std::abs(got.b - want.b), 24)
            << what << ": rgb(" << got.r << "," << got.g << "," << got.b << ")";
    }

    static constexpr Rgb WHITE{255, 255, 255};
    static constexpr Rgb PRIMARY{0x4C, 0x7D, 0xF0};

    engine::FakeServices fakes;
    engine::Harness harness{{.echoLog = false}};
    std::shared_ptr<engine::Texture> background, frame;
};

TEST_F(OverlayScreenshotTest, OneButtonBox) {
    MessagePanel::ShowMessage("設定已儲存。");
    Shoot("message_one_button");
    ExpectDimmed({540, 1860});
    ExpectNear(At(*frame, InsideLeftEdge("Message", "Panel_Message", 24)), WHITE, "card");
    ExpectNear(At(*frame, InsideLeftEdge("Message", "Panel_Message/Button_Enter", 40)), PRIMARY, "button");
}

TEST_F(OverlayScreenshotTest, OkCancelBox) {
    MessagePanel::ShowOkCancel("確定要登出嗎？", {}, {});
    Shoot("message_ok_cancel");
    ExpectDimmed({540, 1860});
    ExpectNear(At(*frame, InsideLeftEdge("Message", "Panel_Message/Button_Ok", 40)), PRIMARY, "OK button");
    ExpectNear(At(*frame, InsideLeftEdge("Message", "Panel_Message/Button_Cancel", 40)), WHITE, "Cancel button");
}

TEST_F(OverlayScreenshotTest, LongChineseTextGrowsTheCardAndFitsInIt) {
    MessagePanel::ShowMessage(
        "親愛的使用者您好：為了讓訓練結果更準確，請在安靜的環境下進行每一項遊戲，並盡量在同一時段練習。"
        "每日挑戰會從六大能力中挑選三款遊戲，完成後即可在分析頁看到你的能力雷達圖與同齡常模的比較。"
        "若遇到網路不穩定的情況，成績會在連線恢復後重新上傳，不會遺失。祝你訓練愉快！");
    Shoot("message_long_text");
    engine::Node* content = InScene("Message", "Panel_Message/Text_Content");
    ASSERT_TRUE(content);
    auto* text = content->GetComponent<engine::Text>();
    EXPECT_GT(text->LineCount(), 3);
    EXPECT_LE(text->PreferredHeight(), content->RectSize().y + 1) << "every line fits";
    EXPECT_GT(InScene("Message", "Panel_Message")->RectSize().y, 700.f);
    ExpectNear(At(*frame, InsideLeftEdge("Message", "Panel_Message/Button_Enter", 40)), PRIMARY, "button");
}

TEST_F(OverlayScreenshotTest, LoadingOverlay) {
    LoadingPanel::Show();
    Shoot("loading");
    ExpectDimmed({540, 1860});
    ExpectNear(At(*frame, InsideLeftEdge("Loading", "Panel_Loading", 20)), WHITE, "card");
    LoadingPanel::SetDetail("正在上傳成績…");
    Shoot("loading_detail");
    EXPECT_TRUE(InScene("Loading", "Panel_Loading/Text_Detail")->ActiveInHierarchy());
}

} // namespace
