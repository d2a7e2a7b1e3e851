#pragma once
// Emoji text tests: a harness on a fixture atlas of four solid cells (lock red, star green,
// heart with U+FE0F blue, light-skinned thumbs-up yellow) and a text element added in code.
#include "Scripts/Utils/EmojiText.h"
#include "Scripts/Utils/EmojiUtils.h"
#include "Scripts/Utils/Singleton.h"
#include "core/Json.h"
#include "testing/Harness.h"
#include "testing/Screenshot.h"
#include "ui/RawImage.h"
#include "ui/Text.h"
#include "gfx/Texture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace emojitest {

inline const engine::Color RED{1, 0, 0, 1}, GREEN{0, 1, 0, 1}, BLUE{0, 0, 1, 1}, YELLOW{1, 1, 0, 1};

class EmojiFixture : public ::testing::Test {
protected:
    static std::filesystem::path Fixtures() { return std::filesystem::path(__FILE__).parent_path() / "fixtures"; }

    void SetUp() override {
        EmojiText::StopAll();
        ASSERT_TRUE(h.LoadScene("Empty"));
    }
    void TearDown() override { EmojiText::StopAll(); }

    /// A 1000 x 300 text element at the canvas centre (font size 100).
    engine::Text* AddText(const std::string& alignment = "MiddleLeft", bool active = true, float height = 300) {
        const std::string json =
            R"({"name": "Text_Label", "active": )" + std::string(active ? "true" : "false") +
            R"(, "rect": {"size": [1000, )" + std::to_string(height) +
            R"(]}, "components": [{"type": "Text", "fontSize": 100, "color": "#2B2F3A", "alignment": ")" + alignment +
            R"("}]})";
        auto tree = h.Scenes().Build(*engine::ParseJson(json), "test");
        engine::Node* canvas = h.Find("Canvas");
        return canvas->AddChild(std::move(tree))->GetComponent<engine::Text>();
    }

    /// The emoji pictures under a text element, in order.
    static std::vector<engine::Node*> Images(const engine::Text* text) {
        std::vector<engine::Node*> out;
        for (auto& child : text->GetNode()->Children())
            if (child->Name() == EmojiUtils::IMAGE_NAME) out.push_back(child.get());
        return out;
    }

    /// Colour of the frame at a canvas point (the canvas is 1080 x 1920, captured at half size).
    engine::Color PixelAt(engine::Vec2 canvasPoint) {
        auto frame = engine::CaptureFrame(h.GetEngine(), 540, 960);
        EXPECT_TRUE(frame);
        if (!frame) return {};
        return frame->GetPixel(int(canvasPoint.x / 2), int((1920 - canvasPoint.y) / 2));
    }

    engine::Harness h{{.assetsDir = Fixtures(), .echoLog = false}};
};

inline bool Near(engine::Color a, engine::Color b) {
    return std::abs(a.r - b.r) < 0.05f && std::abs(a.g - b.g) < 0.05f && std::abs(a.b - b.b) < 0.05f;
}

} // namespace emojitest
