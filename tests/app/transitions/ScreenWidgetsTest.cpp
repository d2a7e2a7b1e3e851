/*
 * Tests small screen components on nodes built under the demo screen's canvas: the safe-area
 * offset, the black fade, the guard that restores text lost when the keyboard closes, shaped hit
 * areas, relayed trigger contacts and the frame counter. The tests build their nodes by hand, then
 * step frames, send taps or call the component and compare its state. InputFieldFixTest extends
 * the common fixture with a ready input field, its guard and a record of what the screen's
 * listener was told.
 */
#include "TransitionFixture.h"

#include "Scripts/Components/ColliderImage.h"
#include "Scripts/Components/InputFieldFix.h"
#include "Scripts/Components/UICollisionHandler.h"
#include "Scripts/Fading.h"
#include "Scripts/Utils/FPS.h"
#include "ui/UiSystem.h"
#include "physics/BoxCollider2D.h"
#include "platform/Device.h"
#include "testing/InputDriver.h"
#include "ui/Button.h"
#include "ui/InputField.h"
#include "ui/Text.h"
#include "gfx/Texture.h"

#include <vector>

namespace {

using engine::Node;
using engine::Vec2;

class ScreenWidgetsTest : public TransitionTest {
protected:
    // The base set-up has to run first, as it prepares the screen whose reveal is waited out here;
    // a screen still covered could swallow the taps.
    void SetUp() override {
        TransitionTest::SetUp();
        harness.StepSeconds(0.5); // the opening reveal is over
    }

    /// A node under the demo screen's canvas, centred, of `size` canvas units.
    Node* AddNode(const std::string& name, Vec2 size, Vec2 position = {0, 0}) {
        Node* node = harness.Find("Canvas")->CreateChild(name);
        // With the default centred anchors sizeDelta is the full size; a test that stretches the
        // anchors passes zero, so the node then matches its parent.
        node->Rect().sizeDelta = size;
        node->Rect().anchoredPosition = position;
        return node;
    }
};

// The expected offsets follow the bottom inset, scaled to canvas units: 96 pixels of 2560 give 96
// * 0.75 = 72, and 40 on the tablet give 30. A phone without a bottom inset gets half its unsafe
// height instead, (1920 - 1840) / 2 = 40, while such a tablet is not moved at all.
TEST_F(ScreenWidgetsTest, SafeAreaMovesTheUpperEdgeDownByTheUnsafeHeight) {
    const struct {
        const char* device;
        engine::ScreenInfo screen;
        float top; // upper-right offset afterwards, canvas units
    } cases[] = {
        {"phone with a bottom inset", {1080, 1920, 420, {0, 60, 1080, 1800}}, -60},
        {"phone inset at the top only", {1080, 1920, 420, {0, 0, 1080, 1840}}, -40},
        {"phone without insets", {1080, 1920, 420, {0, 0, 1080, 1920}}, 0},
        {"phone of more pixels than the canvas", {1440, 2560, 560, {0, 96, 1440, 2400}}, -72},
        {"tablet without a bottom inset", {1600, 2560, 240, {0, 0, 1600, 2500}}, 0},
        {"tablet with a bottom inset", {1600, 2560, 240, {0, 40, 1600, 2480}}, -30},
    };
    for (const auto& c : cases) {
        fakes.device->SetScreen(c.screen);
        Node* root = AddNode(c.device, {0, 0});
        // Stretched anchors with zero size make all offsets start at 0, so any other value
        // afterwards comes from SafeArea.
        root->Rect().anchorMin = {0, 0};
        root->Rect().anchorMax = {1, 1};
        Utils::SafeArea(root);
        EXPECT_FLOAT_EQ(root->OffsetMax().y, c.top) << c.device;
        EXPECT_FLOAT_EQ(root->OffsetMax().x, 0) << c.device;
        EXPECT_FLOAT_EQ(root->OffsetMin().y, 0) << c.device << ": the lower edge moved";
    }
    // A null node must be accepted; the call just has to return.
    Utils::SafeArea(nullptr);
}

TEST_F(ScreenWidgetsTest, FadingRunsItsAlphaOverGameTimeAndDrawsOnTop) {
    auto* fading = AddNode("Fade", {0, 0})->AddComponent<Fading>();
    EXPECT_EQ(fading->alpha, 1.f) << "a new fade starts black";
    const auto& overlay = engine::UiSystem::Ensure(harness.GetEngine()).LastOverlay();

    // The steps build on one another. From 1, half a second gives 0.5 and another second stops at
    // 0 rather than -0.5. Direction 1 restarts at 0 and rises to 0.25, then stops at 1. Direction
    // -5 restarts at 1 and fades at the normal speed, 0.75 s leaving 0.25, so its sign counts and
    // not its size.
    const struct {
        int direction; // 0: no new fade
        float seconds;
        float alpha;
    } steps[] = {
        {0, 0.5f, 0.5f}, {0, 1.f, 0.f}, {1, 0.25f, 0.25f}, {0, 1.f, 1.f}, {-5, 0.f, 1.f}, {0, 0.75f, 0.25f},
    };
    for (const auto& s : steps) {
        if (s.direction != 0) {
            // BeginFade returns the fade's duration, which lets a caller wait for its end.
            EXPECT_EQ(fading->BeginFade(s.direction), fading->fadeTime);
            EXPECT_EQ(fading->alpha, s.direction > 0 ? 0.f : 1.f);
        }
        harness.StepSeconds(s.seconds);
        EXPECT_FLOAT_EQ(fading->alpha, s.alpha) << "after " << s.seconds << " s, direction " << s.direction;
    }
    // The last sorted command is drawn on top, so the low depth of -1000 puts the fade above the
    // rest. Its alpha is the 0.25 left by the last step.
    const auto commands = overlay.Sorted();
    ASSERT_FALSE(commands.empty());
    const auto& top = commands.back();
    EXPECT_EQ(top.depth, -1000);
    EXPECT_FLOAT_EQ(top.color.a, 0.25f);
    EXPECT_EQ(top.rect, overlay.FullScreen());
    ASSERT_TRUE(top.texture);
    EXPECT_EQ(top.texture->GetPixel(0, 0), engine::Color::Black());
}

class InputFieldFixTest : public ScreenWidgetsTest {
protected:
    void SetUp() override {
        ScreenWidgetsTest::SetUp();
        Node* node = AddNode("InputField_Account", {600, 120});
        node->CreateChild("Text")->AddComponent<engine::Text>();
        field = node->AddComponent<engine::InputField>();
        // Registered before the guard is added, so the screen's listener is already on the field
        // when the guard attaches; the tests check that it keeps hearing changes.
        field->onValueChanged.AddListener([this](const std::string& v) { screenSaw.push_back(v); });
        fix = node->AddComponent<InputFieldFix>();
    }
    /// The user types `text`, then the keyboard closes.
    void Edit(const std::string& text) {
        field->ActivateInputField();
        field->SetText(text);
        field->DeactivateInputField();
    }

    engine::InputField* field = nullptr;
    InputFieldFix* fix = nullptr;
    std::vector<std::string> screenSaw;
};

// One finished edit allows one restore. The first emptying after "alice" is undone, the second
// stands, and the edit to "bob" arms the guard again.
TEST_F(InputFieldFixTest, TextClearedByTheClosingKeyboardComesBackOnce) {
    Edit("alice");
    field->SetText(""); // the keyboard empties the field as it closes
    EXPECT_EQ(field->GetText(), "alice");
    field->SetText("");
    EXPECT_EQ(field->GetText(), "") << "the user's own emptying was undone";

    Edit("bob");
    field->SetText("");
    EXPECT_EQ(field->GetText(), "bob");
}

// setText also replaces the backup. If "secret" stayed in it, emptying the field from code would
// look like the keyboard's clearing and be undone.
TEST_F(InputFieldFixTest, SetTextFromCodeSticksEvenWhenEmpty) {
    Edit("secret");
    fix->setText("");
    EXPECT_EQ(field->GetText(), "");
    EXPECT_EQ(fix->backUpString, "");
    fix->setText("carol");
    EXPECT_EQ(field->GetText(), "carol");
    EXPECT_EQ(screenSaw.back(), "carol") << "the screen's own listener missed the change";
}

// Removing the guard may take away its own listener but not the screen's. The exact list also
// shows that "dave" was not put back after the emptying.
TEST_F(InputFieldFixTest, RemovingTheGuardKeepsTheScreensListeners) {
    field->GetNode()->RemoveComponent(fix);
    field->SetText("dave");
    field->SetText("");
    EXPECT_EQ(screenSaw, (std::vector<std::string>{"dave", ""}));
    EXPECT_EQ(field->GetText(), "");
}

// The shape reaches 50 units from the centre and the rect 200. A tap 150 away on both axes is
// therefore inside the rect but misses, and one 30 away hits.
TEST_F(ScreenWidgetsTest, AColliderImageIsHitOnlyInsideItsShape) {
    Node* node = AddNode("Button_Round", {400, 400}, {0, -400});
    node->AddComponent<ColliderImage>();
    node->AddComponent<engine::BoxCollider2D>()->size = {100, 100};
    int clicks = 0;
    node->AddComponent<engine::Button>()->onClick.AddListener([&] { ++clicks; });
    harness.StepFrame();

    engine::InputDriver input(harness);
    const Vec2 centre = engine::InputDriver::CenterOf(node);
    input.Tap(centre + Vec2{150, 150}); // inside the rect, outside the shape
    EXPECT_EQ(clicks, 0);
    input.Tap(centre + Vec2{30, -30});
    EXPECT_EQ(clicks, 1);
}

TEST_F(ScreenWidgetsTest, TriggerContactsAreRelayedOncePerOverlapStart) {
    Node* basket = AddNode("Image_Basket", {200, 200});
    auto* own = basket->AddComponent<engine::BoxCollider2D>();
    auto* handler = basket->AddComponent<UICollisionHandler>();
    Node* egg = AddNode("Image_Egg", {100, 100}, {0, 600});
    auto* eggShape = egg->AddComponent<engine::BoxCollider2D>();
    std::vector<engine::Collider2D*> contacts;
    handler->onCollisionEnter.AddListener([&](engine::Collider2D* other) { contacts.push_back(other); });

    harness.StepFrames(2);
    EXPECT_TRUE(contacts.empty());
    egg->Rect().anchoredPosition = {0, 50};
    // Several frames pass while the two overlap, yet a single contact is expected: it is reported
    // when the overlap starts, not for as long as it lasts.
    harness.StepFrames(3);
    EXPECT_EQ(contacts, std::vector<engine::Collider2D*>{eggShape});
    // The listener receives the other node's collider, not the one beside the handler.
    EXPECT_NE(contacts.front(), own);
}

TEST_F(ScreenWidgetsTest, FPSCountsFramesOverRealTimeAndRunsOnce) {
    auto* fps = AddNode("FPS", {0, 0})->AddComponent<FPS>();
    harness.StepFrames(4);
    // 16 is frames divided by elapsed time: four frames in a quarter of a second.
    EXPECT_FLOAT_EQ(fps->_FPS, 16.f);
    EXPECT_EQ(fps->Label(), "FPS: 16.0");
    EXPECT_EQ(FPS::Current(), fps);

    auto* second = AddNode("FPS2", {0, 0})->AddComponent<FPS>();
    // A counter that finds another one running disables itself, so two never measure side by side.
    EXPECT_FALSE(second->Enabled());
}

} // namespace
