// The shared board templates and the games' screens built from them: the element paths the games
// look up, the card clips, the references to the banner, and the card flash.
#include "Scripts/Game/LevelUpBanner.h"
#include "Scripts/Utils/Singleton.h"
#include "anim/Animation.h"
#include "core/Json.h"
#include "testing/Harness.h"
#include "ui/Button.h"
#include "ui/Graphic.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Offers two ways to get a tree: BuildScene returns a detached one that the caller owns, and Make
// places a template under a canvas that the scene system keeps for the whole test.
class BoardTemplatesTest : public ::testing::Test {
protected:
    /// The screen's tree, built without running its hooks (no game starts).
    std::unique_ptr<engine::Node> BuildScene(const std::string& name) {
        std::ifstream in(engine::Harness::SourceAssetsDir() / "Scenes" / (name + ".json"));
        std::stringstream text;
        text << in.rdbuf();
        auto json = engine::ParseJson(text.str());
        // Text that does not parse and JSON without a root both give null, which the caller has to
        // check before using the tree.
        if (!json || !json->contains("root")) return nullptr;
        return harness.Scenes().Build((*json)["root"], name);
    }

    /// The template built under a canvas.
    engine::Node* Make(const char* templatePath) {
        // The canvas is built on the first call and reused, so all templates a test makes stay
        // under it side by side.
        if (!canvas)
            canvas = harness.Scenes().DontDestroyOnLoad(harness.Scenes().Build(
                *engine::ParseJson(R"({"name": "Canvas", "components": [{"type": "Canvas"}]})"), "board test"));
        return harness.Scenes().Instantiate(templatePath, canvas);
    }

    // Finds a component by the name of its type, so a game's controller can be looked up from a
    // string without including its class.
    static const engine::Component* ComponentNamed(const engine::Node* node, std::string_view type) {
        for (const auto& c : node->Components())
            if (c->TypeName() == type) return c.get();
        return nullptr;
    }

    // Accepts null, so the result of a lookup can be passed straight in. A node with no Animation
    // fails on the first clip, and the message names the node and the clip.
    static ::testing::AssertionResult IsCard(const engine::Node* card) {
        if (!card) return ::testing::AssertionFailure() << "missing";
        auto* anim = card->GetComponent<engine::Animation>();
        for (const char* clip : {"card_fadein", "card_fadeout", "card_flash"})
            if (!anim || !anim->HasClip(clip))
                return ::testing::AssertionFailure() << card->Path() << " lacks " << clip;
        return ::testing::AssertionSuccess();
    }

    engine::Harness harness{{.echoLog = false}};
    // Not owned: the tree belongs to the scene system, and null means that Make has not run yet.
    engine::Node* canvas = nullptr;
};

TEST_F(BoardTemplatesTest, TemplatesHoldTheirButtonsAndCards) {
    const struct {
        const char* templatePath;
        std::vector<std::string> buttons;
        bool cards;
    } cases[] = {
        {"Prefabs/Game/CardGrid_3x3",
         {"Button_1", "Button_2", "Button_3", "Button_4", "Button_5", "Button_6", "Button_7", "Button_8", "Button_9"},
         true},
        {"Prefabs/Game/AnswerRow_2", {"Button_1", "Button_2"}, false},
        {"Prefabs/Game/AnswerRow_3", {"Button_1", "Button_2", "Button_3"}, false},
        {"Prefabs/Game/AnswerRow_4", {"Button_1", "Button_2", "Button_3", "Button_4"}, false},
        {"Prefabs/Game/LaneButtons", {"Button_1", "Button_2", "Button_3"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.templatePath);
        // Cleared for each case, so an error found below comes from this template and not an
        // earlier one.
        harness.ClearLogs();
        const engine::Node* root = Make(c.templatePath);
        ASSERT_NE(root, nullptr);
        EXPECT_FALSE(harness.HasLog(engine::LogKind::Error));
        // The count covers all descendants and catches an extra button, while the lookups by name
        // below catch a missing or renamed one.
        EXPECT_EQ(root->GetComponentsInChildren<engine::Button>(true).size(), c.buttons.size());
        for (const auto& name : c.buttons) {
            const engine::Node* button = root->FindOrNull(name);
            ASSERT_NE(button, nullptr) << name;
            EXPECT_NE(button->GetComponent<engine::Button>(), nullptr) << name;
            // Only the grid's buttons are cards with the three clips; the answer rows and lane
            // buttons are not asked for them.
            if (c.cards) {
                EXPECT_TRUE(IsCard(button));
            }
        }
    }
    EXPECT_TRUE(IsCard(Make("Prefabs/Game/StimulusImage")));
}

TEST_F(BoardTemplatesTest, GridCardsLieInThreeRowsOfThree) {
    const engine::Node* panel = Make("Prefabs/Game/CardGrid_3x3");
    ASSERT_NE(panel, nullptr);
    std::vector<engine::Vec3> at;
    // Names count from 1 and the vector from 0, so Button_1 is at[0].
    for (int i = 1; i <= 9; ++i) at.push_back(panel->Find("Button_" + std::to_string(i))->WorldPosition());
    // Each card is compared with the first of its row and the top of its column. For i = 7,
    // Button_8, i / 3 * 3 is 6, so it shares its y with Button_7, and i % 3 is 1, so it shares its
    // x with Button_2.
    for (int i = 0; i < 9; ++i) {
        EXPECT_FLOAT_EQ(at[std::size_t(i)].y, at[std::size_t(i / 3 * 3)].y) << "row of card " << i + 1;
        EXPECT_FLOAT_EQ(at[std::size_t(i)].x, at[std::size_t(i % 3)].x) << "column of card " << i + 1;
        // The first card of a row has no left neighbour to compare with.
        if (i % 3) {
            EXPECT_GT(at[std::size_t(i)].x, at[std::size_t(i - 1)].x);
        }
        // World y grows upwards, so a smaller y than the card three places earlier means that the
        // numbering runs from the top row down.
        if (i >= 3) {
            EXPECT_LT(at[std::size_t(i)].y, at[std::size_t(i - 3)].y);
        }
    }
}

TEST_F(BoardTemplatesTest, GameScreensKeepTheirPathsAndReachTheBanner) {
    const struct {
        const char* scene;
        std::vector<std::string> paths;
        bool banner;
    } cases[] = {
        {"Game_1", {"Card/Image_Up", "Card/Image_Down", "Card/Image_Left", "Card/Image_Right"}, false},
        {"Game_4",
         {"Image_Basket/Image_Right", "Image_Basket/Image_Wrong", "Panel_Play/Panel_1", "Panel_Play/Panel_2",
          "Panel_Basket/Button_1", "Panel_Basket/Button_2", "Panel_Basket/Button_3", "Panel_Die", "Panel_Recycle"},
         true},
        {"Game_25",
         {"Panel/Button_1", "Panel/Button_2", "Panel/Button_3", "Panel/Button_4", "Panel/Button_5", "Panel/Button_6",
          "Panel/Button_7", "Panel/Button_8", "Panel/Button_9"},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scene);
        harness.ClearLogs();
        auto root = BuildScene(c.scene);
        ASSERT_NE(root, nullptr);
        EXPECT_FALSE(harness.HasLog(engine::LogKind::Error));
        // The game's node carries the same name as its scene, and the paths in the table are
        // relative to it.
        const engine::Node* game = root->Find(c.scene);
        ASSERT_NE(game, nullptr);
        for (const auto& path : c.paths) EXPECT_NE(game->FindOrNull(path), nullptr) << path;
        if (!c.banner) continue;
        // The controller's type is named like the scene too, so one string finds the file, the
        // node and the component.
        const engine::Component* controller = ComponentNamed(game, c.scene);
        ASSERT_NE(controller, nullptr);
        // Reads a node reference from the controller by field name. A name that is absent or has
        // an empty list gives null; otherwise the first entry counts.
        auto ref = [&](const char* name) -> engine::Node* {
            auto it = controller->Refs().nodes.find(name);
            return it == controller->Refs().nodes.end() || it->second.empty() ? nullptr : it->second.front().Get();
        };
        // The lines below follow this reference, so a missing one must end the test here.
        ASSERT_NE(ref("levelUpBanner"), nullptr);
        const auto* banner = ref("levelUpBanner")->GetComponent<LevelUpBanner>();
        ASSERT_NE(banner, nullptr);
        // Compares node pointers: the controller has to refer to the texts inside this very
        // banner, not to nodes of the same name elsewhere.
        EXPECT_EQ(ref("centerText"), ref("levelUpBanner")->Find("Text_Center"));
        EXPECT_EQ(ref("levelText"), ref("levelUpBanner")->Find("Text_Level"));
    }
}

TEST_F(BoardTemplatesTest, CardFlashLightsUpAndGoesDarkInHalfASecond) {
    engine::Node* card = Make("Prefabs/Game/Card_Lit");
    ASSERT_NE(card, nullptr);
    auto* anim = card->GetComponent<engine::Animation>();
    auto* graphic = card->GetComponent<engine::Graphic>();
    ASSERT_NE(anim->GetClip("card_flash"), nullptr);
    EXPECT_NEAR(anim->GetClip("card_flash")->Length(), 0.5f, 1e-4);
    // The flash rises to full by 0.1 s, holds until 0.35 s and is dark again at 0.5 s; the key at
    // 0.25 s checks the middle of the hold.
    const struct { float time, alpha; } keys[] = {{0, 0}, {0.1f, 1}, {0.25f, 1}, {0.35f, 1}, {0.5f, 0}};
    for (const auto& k : keys) {
        // Sampling poses the card at a given time directly, so no frames are stepped and the
        // values do not depend on the frame length.
        ASSERT_TRUE(anim->Sample("card_flash", k.time));
        EXPECT_NEAR(graphic->color.a, k.alpha, 1e-3) << k.time;
    }
    // Halfway up the rise the alpha must lie strictly between dark and full, which rules out a
    // jump but leaves the shape of the curve open.
    ASSERT_TRUE(anim->Sample("card_flash", 0.05f));
    EXPECT_GT(graphic->color.a, 0.f);
    EXPECT_LT(graphic->color.a, 1.f);
}

} // namespace
