/*
 * Checks what ends up on top, how transparent it is and where it is cut off. Scenes come from the
 * fixtures or are built in code, then captured with the software path at 108 x 192 and probed at
 * points given as fractions of the frame, y up. Some tests also build a DrawList from the same
 * scene roots to compare its alphas and clips with the pixels. The last two cover the maps between
 * window, canvas and viewport coordinates.
 */
#include "GfxTestSupport.h"

#include "core/Node.h"
#include "gfx/RenderContext.h"
#include "gfx/Renderer.h"
#include "platform/Display.h"
#include "ui/DrawList.h"
#include "ui/Canvas.h"
#include "ui/Graphic.h"
#include "ui/Image.h"
#include "ui/RectMask.h"

using namespace engine;
using gfxtest::At;
using gfxtest::Rgb;

namespace {

// A minimal alpha group: the drawing code asks GroupAlpha for the factor to apply to this node and
// those below it.
struct TestGroup : Component, AlphaSource {
    ENGINE_COMPONENT(TestGroup)
    float alpha = 1;
    float GroupAlpha() const override { return alpha; }
};

/// A child of `parent` spanning its anchors exactly.
Node* AddSpan(Node* parent, std::string name, Vec2 anchorMin, Vec2 anchorMax) {
    Node* n = parent->CreateChild(std::move(name));
    n->Rect().anchorMin = anchorMin;
    n->Rect().anchorMax = anchorMax;
    // With no extra size the anchors alone set the rectangle: {0, 0} to {0.5, 1} on the 1080 x
    // 1920 canvas is 540 x 1920.
    n->Rect().sizeDelta = {0, 0};
    return n;
}

Node* AddBox(Node* parent, std::string name, Vec2 anchorMin, Vec2 anchorMax, Color color) {
    Node* n = AddSpan(parent, std::move(name), anchorMin, anchorMax);
    n->AddComponent<Image>()->color = color;
    return n;
}

struct Probe {
    const char* what;
    float x, y;
    Rgb expected;
};

void ExpectProbes(const Texture& frame, std::initializer_list<Probe> probes) {
    for (const Probe& p : probes) EXPECT_EQ(At(frame, p.x, p.y), p.expected) << p.what;
}

TEST(DrawOrder, SiblingsDrawInOrderSortedCanvasesOnTopHiddenAndDisabledSkipped) {
    Harness h({.assetsDir = gfxtest::Fixtures()});
    ASSERT_TRUE(h.LoadScene("Order"));
    h.StepFrame();
    auto frame = gfxtest::Capture(h);
    ASSERT_TRUE(frame);
    ExpectProbes(*frame, {
                             {"sorted canvas over a later sibling", 0.25f, 0.75f, {0, 0, 255}},
                             {"sorted canvas over the back", 0.25f, 0.25f, {0, 0, 255}},
                             {"later sibling over earlier", 0.75f, 0.75f, {0, 255, 0}},
                             {"back where nothing covers it", 0.75f, 0.25f, {255, 0, 0}},
                         });
}

TEST(DrawOrder, AdditiveSceneDrawsAboveAndSortingOrderCanPutALayerBelow) {
    Harness h({.assetsDir = gfxtest::Fixtures()});
    ASSERT_TRUE(h.LoadScene("Order"));
    auto op = h.Scenes().LoadAdditive("Top");
    // An additive load finishes over later frames, so the engine has to be stepped before the new
    // scene can be captured.
    ASSERT_TRUE(h.StepUntil([&] { return op->IsDone(); }, 5));
    EXPECT_EQ(At(*gfxtest::Capture(h), 0.7f, 0.2f), (Rgb{255, 255, 255}));

    // A negative sorting order on the added scene's canvas puts it under the first scene.
    h.Find("TopCanvas")->GetComponent<Canvas>()->sortingOrder = -1;
    // The same point now shows the red back of the first scene.
    EXPECT_EQ(At(*gfxtest::Capture(h), 0.7f, 0.2f), (Rgb{255, 0, 0}));
}

TEST(DrawOrder, GroupAlphasMultiplyDownTheTree) {
    Harness h({.assetsDir = gfxtest::Fixtures()});
    ASSERT_TRUE(h.LoadScene("Empty"));
    Node* canvas = h.Find("Canvas");
    Node* outer = AddSpan(canvas, "Outer", {0, 0}, {1, 1});
    outer->AddComponent<TestGroup>()->alpha = 0.5f;
    AddBox(outer, "Whole", {0, 0}, {0.5f, 1}, Color::White());
    Node* inner = AddBox(outer, "Inner", {0.5f, 0}, {1, 1}, Color{1, 1, 1, 0.5f});
    // A group also applies to graphics on its own node, so Inner gets three factors: the outer
    // group, this one and its colour's alpha. That makes 0.125, and 255 * 0.125 is about 32.
    inner->AddComponent<TestGroup>()->alpha = 0.5f;
    h.StepFrame();
    auto frame = gfxtest::Capture(h);
    // White over black at 0.5 and at 0.5 * 0.5 * 0.5.
    EXPECT_NEAR(At(*frame, 0.25f, 0.5f).r, 128, 2);
    EXPECT_NEAR(At(*frame, 0.75f, 0.5f).r, 32, 2);

    // The draw list reports the same products, and a disabled group stops counting.
    inner->GetComponent<TestGroup>()->SetEnabled(false);
    DrawList list;
    list.Build(h.Scenes().AllRoots());
    // Stays -1, and fails the check, if the node has no item in the list.
    float innerAlpha = -1;
    for (auto& item : list.Items())
        if (item.graphic->GetNode() == inner) innerAlpha = item.alpha;
    // Only the outer group's 0.5 remains. The item's alpha leaves out the colour's own 0.5, which
    // would have made it 0.25.
    EXPECT_FLOAT_EQ(innerAlpha, 0.5f);
}

TEST(DrawOrder, RectMaskClipsDescendantsAndTheirHits) {
    Harness h({.assetsDir = gfxtest::Fixtures()});
    ASSERT_TRUE(h.LoadScene("Empty"));
    Node* canvas = h.Find("Canvas");
    Node* viewport = AddSpan(canvas, "Viewport", {0.25f, 0.25f}, {0.75f, 0.75f});
    viewport->AddComponent<RectMask>();
    // Three times the viewport each way, x from -270 to 1350 and y from -480 to 2400, so it would
    // cover the whole canvas. Black outside the viewport can only come from the mask.
    AddBox(viewport, "Content", {-1, -1}, {2, 2}, Color{0, 1, 0, 1});
    h.StepFrame();
    auto frame = gfxtest::Capture(h);
    EXPECT_EQ(At(*frame, 0.5f, 0.5f), (Rgb{0, 255, 0}));
    EXPECT_EQ(At(*frame, 0.1f, 0.5f), (Rgb{0, 0, 0}));
    EXPECT_EQ(At(*frame, 0.5f, 0.9f), (Rgb{0, 0, 0}));

    DrawList list;
    list.Build(h.Scenes().AllRoots());
    // Content is the last graphic in tree order, so it is the last item.
    const DrawItem& content = list.Items().back();
    EXPECT_TRUE(list.InsideClip(content, {540, 960}));
    // The clip begins at a quarter of 1080, x = 270, so 100 lies outside it.
    EXPECT_FALSE(list.InsideClip(content, {100, 960}));
}

TEST(DrawOrder, WideTargetsLetterboxTheCanvasAndMapWindowPointsIntoIt) {
    Harness h({.assetsDir = gfxtest::Fixtures()});
    ASSERT_TRUE(h.LoadScene("Order"));
    // 316 x 192: the 108 x 192 canvas in the middle, 104-pixel bars either side.
    auto frame = gfxtest::Capture(h, 316, 192);
    ASSERT_TRUE(frame);
    ExpectProbes(*frame, {
                             {"left bar", 0.1f, 0.5f, {0, 0, 0}},
                             {"right bar", 0.9f, 0.5f, {0, 0, 0}},
                             {"canvas, left half (sorted)", (104 + 27) / 316.f, 0.25f, {0, 0, 255}},
                             {"canvas, right half (back)", (104 + 81) / 316.f, 0.25f, {255, 0, 0}},
                         });

    Display::SetTargetSize(316, 192);
    EXPECT_EQ(Display::Viewport().x, 104);
    EXPECT_EQ(Display::Viewport().w, 108);
    // Window point (114, 172): 114 - 104 gives x = 10, and 192 - 172 gives y = 20 with y up.
    Vec2 p = Display::WindowToScreen(104 + 10, 192 - 20); // window y down
    EXPECT_FLOAT_EQ(p.x, 10.f);
    EXPECT_FLOAT_EQ(p.y, 20.f);
    // The target size is shared static state, so it is set back for the tests that follow.
    Display::SetTargetSize(1080, 1920);
}

TEST(DrawOrder, ADrawnNodesViewportMapIsItsWorldMapWithYDown) {
    Harness h({.assetsDir = gfxtest::Fixtures()});
    auto owned = std::make_unique<Node>("Root");
    Node* parent = owned->CreateChild("Parent");
    // Rotations mixed with uneven and negative scales bring in shear and mirroring, so a wrong
    // multiplication order or a lost sign shows up.
    parent->Rect().anchoredPosition = {120, -40};
    parent->Rect().rotationZ = 30;
    parent->Rect().localScale = {2, 0.5f, 1};
    Node* child = parent->CreateChild("Child");
    child->Rect().pivot = {0, 1};
    child->Rect().rotationZ = -75;
    child->Rect().localScale = {-1, 1.5f, 1};
    auto renderer = Renderer::CreateSoftware(108, 192);
    ASSERT_NE(renderer, nullptr);
    RenderContext ctx(*renderer, 192);
    const Affine2 map = ctx.LocalToViewport(*child);
    // The first three points fix an affine map completely; the fourth, farther out, makes small
    // errors in the axes larger.
    for (Vec2 p : {Vec2{0, 0}, Vec2{1, 0}, Vec2{0, 1}, Vec2{37, -12}}) {
        const Vec2 expected = ctx.WorldToViewport(child->LocalToWorld(p));
        EXPECT_NEAR(map.Apply(p).x, expected.x, 1e-3f) << p.x << "," << p.y;
        EXPECT_NEAR(map.Apply(p).y, expected.y, 1e-3f) << p.x << "," << p.y;
    }
}

} // namespace
