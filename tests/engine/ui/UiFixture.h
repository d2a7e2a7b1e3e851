#pragma once
// A harness with an empty scene that holds an input dispatcher, trees added from inline JSON, and
// simulated input. Screen and world units are the same (1080 x 1920, scale 1).
#include "core/Json.h"
#include "scene/SceneManager.h"
#include "testing/Harness.h"
#include "testing/InputDriver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace engine::testing_ui {

inline std::filesystem::path UiFixtures() { return std::filesystem::path(__FILE__).parent_path() / "fixtures"; }

class UiFixture : public ::testing::Test {
protected:
    Harness h{{.assetsDir = UiFixtures(), .echoLog = false}};
    std::unique_ptr<InputDriver> input;

    void SetUp() override {
        ASSERT_TRUE(h.LoadScene("Empty"));
        input = std::make_unique<InputDriver>(h);
    }

    /// Builds a node tree from scene-file JSON and adds it as a root of the loaded scene (later
    /// roots draw over earlier ones).
    Node* Add(const std::string& json) {
        auto parsed = ParseJson(json);
        EXPECT_TRUE(parsed.has_value()) << json;
        if (!parsed) return nullptr;
        auto tree = h.Scenes().Build(*parsed, "test");
        EXPECT_TRUE(tree) << json;
        return h.Scenes().GetScene("Empty")->AddRoot(std::move(tree));
    }
};

/// A full-screen canvas node with `children` (JSON array text).
inline std::string CanvasWith(const std::string& children) {
    return R"({"name": "Canvas", "rect": {"anchorMin": [0,0], "anchorMax": [0,0], "pivot": [0,0], "size": [1080,1920]},
              "components": [{"type": "Canvas"}], "children": )" +
           children + "}";
}

/// A node at `pos` (centre, canvas units) of `size` with `components` (JSON array text).
inline std::string Box(const std::string& name, float x, float y, float w, float h, const std::string& components,
                       const std::string& children = "[]") {
    return R"({"name": ")" + name +
           R"(", "rect": {"anchorMin": [0,0], "anchorMax": [0,0], "pivot": [0.5,0.5], "pos": [)" + std::to_string(x) +
           "," + std::to_string(y) + R"(], "size": [)" + std::to_string(w) + "," + std::to_string(h) +
           R"(]}, "components": )" + components + R"(, "children": )" + children + "}";
}

} // namespace engine::testing_ui
