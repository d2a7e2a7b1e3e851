/*
 * Checks how anchors, pivot, position, size, scale and rotation turn into world coordinates, and
 * how the setters work back from world to local values. The canvas measures 1080 by 1920 units
 * with the origin at the lower left and y pointing up. Most tests build a few nodes under a canvas
 * that fills the screen and compare against numbers worked out by hand, while others cover window
 * scaling, reparenting and the depth limit.
 */
#include "core/Node.h"
#include "core/Screen.h"
#include "testing/Harness.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {

// Allows for float rounding on coordinates that reach nearly two thousand units.
constexpr float EPS = 1e-3f;

void ExpectVec(Vec2 actual, Vec2 expected, const std::string& what) {
    EXPECT_NEAR(actual.x, expected.x, EPS) << what;
    EXPECT_NEAR(actual.y, expected.y, EPS) << what;
}

void ExpectRect(Rect actual, Rect expected, const std::string& what) {
    EXPECT_NEAR(actual.x, expected.x, EPS) << what;
    EXPECT_NEAR(actual.y, expected.y, EPS) << what;
    EXPECT_NEAR(actual.w, expected.w, EPS) << what;
    EXPECT_NEAR(actual.h, expected.h, EPS) << what;
}

// Anchors at opposite corners with a zero sizeDelta make the root exactly as large as the screen's
// canvas area.
std::unique_ptr<Node> FullCanvas() {
    auto root = std::make_unique<Node>("Canvas");
    root->Rect().anchorMin = {0, 0};
    root->Rect().anchorMax = {1, 1};
    root->Rect().sizeDelta = {0, 0};
    return root;
}

class RectMath : public ::testing::Test {
protected:
    Harness h{{.echoLog = false}};
    // Declared after the harness and therefore destroyed before it, so the nodes go while the
    // engine still exists.
    std::unique_ptr<Node> canvas = FullCanvas();
};

TEST_F(RectMath, AnchorsPivotAndPositionPlaceAChildOnTheCanvas) {
    // world is where the pivot lands and worldRect starts at the lower-left corner. For the
    // upper-right case the pivot is at (1080 - 10, 1920 - 20) = (1070, 1900), and the 100 by 50
    // rect lies left of and below it, starting at (970, 1850). When stretched, sizeDelta adds to
    // the anchored span: 1080 - 100 = 980 wide and 1920 - 200 = 1720 high.
    struct Case {
        const char* name;
        Vec2 anchorMin, anchorMax, pivot, pos, size;
        Vec2 world;
        Rect worldRect;
    } cases[] = {
        {"centred", {.5f, .5f}, {.5f, .5f}, {.5f, .5f}, {0, 0}, {100, 100}, {540, 960}, {490, 910, 100, 100}},
        {"lower-left corner", {0, 0}, {0, 0}, {0, 0}, {10, 20}, {100, 100}, {10, 20}, {10, 20, 100, 100}},
        {"upper-right corner", {1, 1}, {1, 1}, {1, 1}, {-10, -20}, {100, 50}, {1070, 1900}, {970, 1850, 100, 50}},
        {"stretched with margins", {0, 0}, {1, 1}, {.5f, .5f}, {0, 0}, {-100, -200}, {540, 960}, {50, 100, 980, 1720}},
        {"top bar", {0, 1}, {1, 1}, {.5f, 1}, {0, 0}, {0, 150}, {540, 1920}, {0, 1770, 1080, 150}},
        {"off-centre pivot", {.5f, .5f}, {.5f, .5f}, {0, 1}, {0, 0}, {100, 100}, {540, 960}, {540, 860, 100, 100}},
    };
    for (const Case& c : cases) {
        Node* n = canvas->CreateChild(c.name);
        n->Rect().anchorMin = c.anchorMin;
        n->Rect().anchorMax = c.anchorMax;
        n->Rect().pivot = c.pivot;
        n->Rect().anchoredPosition = c.pos;
        n->Rect().sizeDelta = c.size;
        ExpectVec(n->WorldPosition().XY(), c.world, c.name);
        ExpectRect(n->WorldRect(), c.worldRect, c.name);
    }
}

TEST_F(RectMath, ParentScaleAndRotationCarryToChildren) {
    Node* parent = canvas->CreateChild("Parent");
    parent->Rect().sizeDelta = {200, 200};
    parent->Rect().localScale = {2, 2, 1};
    Node* child = parent->CreateChild("Child");
    // The parent's pivot is at (540, 960) and its upper-right corner 100 units away on each axis,
    // doubled by the scale: (740, 1160). The child's default 100 by 100 size doubles as well,
    // giving a rect from (640, 1060).
    child->Rect().anchorMin = child->Rect().anchorMax = {1, 1};
    ExpectVec(child->WorldPosition().XY(), {740, 1160}, "scaled parent");
    EXPECT_NEAR(child->WorldScale().y, 2, EPS);
    ExpectRect(child->WorldRect(), {640, 1060, 200, 200}, "scaled child rect");

    parent->Rect().localScale = {1, 1, 1};
    parent->Rect().rotationZ = 90;
    // The anchor is now the middle of the parent's right edge, an offset of (100, 0). A quarter
    // turn makes that (0, 100), hence (540, 1060).
    child->Rect().anchorMin = child->Rect().anchorMax = {1, .5f};
    ExpectVec(child->WorldPosition().XY(), {540, 1060}, "rotated a quarter turn counter-clockwise");
}

TEST_F(RectMath, CanvasScaleFactorFoldsIntoWorldPositionAndScale) {
    Node* n = canvas->CreateChild("Corner");
    n->Rect().anchorMin = n->Rect().anchorMax = n->Rect().pivot = {0, 0};
    n->Rect().anchoredPosition = {10, 20};
    // Half the canvas size in both directions, so the scale is 540 / 1080 = 0.5 and the position
    // (10, 20) becomes (5, 10) in pixels.
    Screen::SetPixelSize(540, 960);
    EXPECT_NEAR(Screen::ScaleFactor(), .5f, EPS);
    ExpectVec(n->WorldPosition().XY(), {5, 10}, "half-size window");
    EXPECT_NEAR(n->WorldScale().x, .5f, EPS);
    Screen::SetPixelSize(1080, 1080); // landscape-ish: height decides, canvas is letterboxed
    EXPECT_NEAR(Screen::ScaleFactor(), 1080.f / 1920.f, EPS);
    // The scale is 0.5625, so the canvas is 607.5 pixels wide and leaves 236.25 on either side.
    ExpectVec(Screen::LetterboxOffset(), {(1080 - 1080 * 1080.f / 1920.f) / 2, 0}, "letterbox");
}

TEST_F(RectMath, SetWorldPositionRoundTripsUnderATransformedParent) {
    Node* parent = canvas->CreateChild("Parent");
    parent->Rect().anchoredPosition = {-120, 80};
    parent->Rect().localScale = {1.5f, .5f, 1};
    parent->Rect().rotationZ = 30;
    Node* child = parent->CreateChild("Child");
    // Stretched anchors, an off-centre pivot and a rotated, unevenly scaled parent are combined,
    // so a setter that ignored one of them would miss the target.
    child->Rect().anchorMin = {0, 0};
    child->Rect().anchorMax = {1, 1};
    child->Rect().pivot = {.2f, .7f};
    child->SetWorldPosition({300, 400, 5});
    Vec3 w = child->WorldPosition();
    ExpectVec(w.XY(), {300, 400}, "round trip");
    EXPECT_NEAR(w.z, 5, EPS);
    Vec2 local = child->WorldToLocal({300, 400});
    ExpectVec(local, {0, 0}, "the pivot is the local origin");
    ExpectVec(child->LocalToWorld(child->WorldToLocal({10, 20})), {10, 20}, "local/world inverse");

    // Local position is measured from the parent's pivot and not from the child's anchors, so zero
    // lands there even for this stretched child.
    child->SetLocalPosition({0, 0, 0});
    ExpectVec(child->WorldPosition().XY(), parent->WorldPosition().XY(), "local zero sits on the parent's pivot");
}

TEST_F(RectMath, OffsetsMoveOneEdgeAndKeepTheOther) {
    Node* n = canvas->CreateChild("Stretched");
    n->Rect().anchorMin = {0, 0};
    n->Rect().anchorMax = {1, 1};
    n->Rect().sizeDelta = {-100, -200};
    n->Rect().anchoredPosition = {10, 0};
    // An offset is the distance of a corner from its anchor. With a centred pivot, offsetMin is
    // (10 + 50, 0 + 100) and offsetMax is (10 - 50, 0 - 100).
    ExpectVec(n->OffsetMin(), {60, 100}, "offsetMin");
    ExpectVec(n->OffsetMax(), {-40, -100}, "offsetMax");
    // Moving one corner changes both sizeDelta and anchoredPosition, as the other has to stay put.
    // The width becomes 1080 - 60 - 20 = 1000 and the height 1920 - 100 - 50 = 1770.
    n->SetOffsetMax({-20, -50});
    ExpectVec(n->OffsetMin(), {60, 100}, "offsetMin kept");
    ExpectVec(n->OffsetMax(), {-20, -50}, "offsetMax set");
    ExpectVec(n->RectSize(), {1000, 1770}, "size follows");
    n->SetOffsetMin({0, 0});
    ExpectRect(n->WorldRect(), {0, 0, 1060, 1870}, "both edges");
}

TEST_F(RectMath, ReparentingCanKeepTheWorldPlacement) {
    Harness& harness = h;
    ASSERT_EQ(&harness.GetEngine(), Engine::CurrentOrNull());
    Scene scene("Test");
    Node* root = scene.AddRoot(FullCanvas());
    Node* a = root->CreateChild("A");
    a->Rect().anchoredPosition = {100, 100};
    a->Rect().localScale = {2, 2, 1};
    Node* b = root->CreateChild("B");
    b->Rect().anchoredPosition = {-200, 0};
    Vec3 before = b->WorldPosition();
    // A is at (640, 1060) with scale 2 and B at (340, 960). To stay there, B needs a local offset
    // of (-150, -50) from A's pivot and a local scale of one half, which brings its world scale
    // back to 1.
    b->SetParent(a, /*keepWorld=*/true);
    ExpectVec(b->WorldPosition().XY(), before.XY(), "world position kept");
    EXPECT_NEAR(b->WorldScale().x, 1, EPS);
    b->SetParent(root, /*keepWorld=*/false);
    EXPECT_EQ(b->Parent(), root);
}

TEST_F(RectMath, ATreeDeeperThanTheResolverSaysSoOnce) {
    Node* deepest = canvas.get();
    // The canvas counts as the first level, so 63 children make 64. The next one added below is
    // the first to go past the limit.
    for (int i = 0; i < 63; ++i) deepest = deepest->CreateChild("Level");
    deepest->LocalToWorld({0, 0});
    EXPECT_FALSE(h.HasLog(LogKind::Error, "nested deeper")) << "64 levels resolve in full";

    deepest = deepest->CreateChild("Deepest");
    deepest->LocalToWorld({0, 0});
    // Resolves the same deep node a second time, which must not add another log entry.
    deepest->WorldRect();
    auto logs = h.LogsWith(LogKind::Error, "nested deeper");
    ASSERT_EQ(logs.size(), 1u) << "logged once, not on every resolve";
    EXPECT_NE(logs[0].text.find("/Deepest"), std::string::npos) << logs[0].text;
}

} // namespace
