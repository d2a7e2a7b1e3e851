/*
 * Checks each kind of drawable content: vector and bitmap sprites, raw textures, meshes, overlays,
 * particles and text. Drawing tests usually load the "Empty" scene, hang nodes under its "Canvas",
 * capture a frame and compare single pixels with colours worked out by hand. The others check
 * objects directly, such as the cached sprite, the log, the mesh build count or the live
 * particles.
 */
#include "GfxTestSupport.h"

#include "core/Node.h"
#include "gfx/SpriteLibrary.h"
#include "gfx/SvgRaster.h"
#include "ui/Image.h"
#include "ui/MeshGraphic.h"
#include "ui/Overlay.h"
#include "ui/Particles.h"
#include "ui/RawImage.h"
#include "gfx/Sprite.h"
#include "ui/Text.h"

using namespace engine;
using gfxtest::At;
using gfxtest::Rgb;

namespace {

// Needs a loaded scene with a node named "Canvas". Zero sizeDelta makes the box fill exactly the
// area between its anchors.
Node* Box(Harness& h, const char* name, Vec2 anchorMin, Vec2 anchorMax) {
    Node* n = h.Find("Canvas")->CreateChild(name);
    n->Rect().anchorMin = anchorMin;
    n->Rect().anchorMax = anchorMax;
    n->Rect().sizeDelta = {0, 0};
    return n;
}

TEST(Pictures, SvgIsRasterisedAtTheSizeItIsShownAndCached) {
    Harness h({.assetsDir = gfxtest::Fixtures()});
    ASSERT_TRUE(h.LoadScene("Empty"));
    auto sprite = SpriteLibrary::Load("Sprites/halves");
    ASSERT_TRUE(sprite);
    EXPECT_TRUE(sprite->IsVector());
    EXPECT_EQ(sprite->NaturalSize(), (Vec2{200, 100}));
    EXPECT_EQ(SpriteLibrary::Load("Sprites/halves"), sprite) << "one sprite per file";

    for (float width : {40.f, 300.f, 1000.f}) {
        SpriteRegion r = sprite->Resolve(width, width / 2);
        ASSERT_TRUE(r.texture);
        // The raster may be slightly larger than asked but never smaller, so it is not scaled up
        // when drawn. For 300 the width must lie between 300 and 316.
        EXPECT_GE(r.w, width);
        EXPECT_LE(r.w, width * 1.05f + 1);
        EXPECT_NEAR(r.h, r.w / 2, 1.f) << "aspect kept";
        EXPECT_EQ(sprite->Resolve(width, width / 2).texture, r.texture) << "same size, same raster";
    }

    // Drawn: the left half red, the right half blue, at the on-screen size.
    Node* n = Box(h, "Picture", {0, 0}, {1, 1});
    n->AddComponent<Image>()->sprite = sprite;
    auto frame = gfxtest::Capture(h);
    EXPECT_EQ(At(*frame, 0.25f, 0.5f), (Rgb{255, 0, 0}));
    EXPECT_EQ(At(*frame, 0.75f, 0.5f), (Rgb{0, 0, 255}));
}

TEST(Pictures, MissingOrBrokenPicturesAreNullAndLogged) {
    // Errors are provoked on purpose here, so the log is not echoed.
    Harness h({.assetsDir = gfxtest::Fixtures(), .echoLog = false});
    EXPECT_EQ(SpriteLibrary::Load("Sprites/none"), nullptr);
    EXPECT_TRUE(h.HasLog(LogKind::Error, "Sprites/none"));
    // A different name is needed, since the error logged for "Sprites/none" must not be confused
    // with one from this call.
    EXPECT_EQ(SpriteLibrary::LoadOrNull("Sprites/none2"), nullptr);
    EXPECT_FALSE(h.HasLog(LogKind::Error, "Sprites/none2"));
    // The picture gives neither a width and height nor a viewBox, so there is no size to rasterise
    // at.
    EXPECT_EQ(Sprite::FromSvg("<svg xmlns=\"http://www.w3.org/2000/svg\"/>", "sizeless"), nullptr);
    const unsigned char junk[] = {1, 2, 3, 4};
    EXPECT_EQ(Texture::FromPng(junk), nullptr);
}

TEST(Pictures, TexturesRoundTripThroughPngAndSpritesUseHundredPixelsPerUnit) {
    auto t = Texture::Solid(3, 2, Color::Bytes(10, 200, 30, 255));
    auto back = Texture::FromPng(t->ToPng());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Width(), 3);
    EXPECT_EQ(back->Height(), 2);
    // The last pixel of the 3 x 2 picture, so swapped or short dimensions would be noticed.
    EXPECT_EQ(back->GetPixel(2, 1), Color::Bytes(10, 200, 30, 255));
    EXPECT_EQ(Texture::White()->GetPixel(0, 0), Color::White());

    auto sprite = Sprite::FromTexture(back);
    EXPECT_EQ(sprite->pivot, (Vec2{0.5f, 0.5f}));
    EXPECT_EQ(sprite->NaturalSize(), (Vec2{3, 2}));
    sprite->pixelsPerUnit = 50;
    // Natural size is pixels * 100 / pixelsPerUnit: 3 * 100 / 50 = 6 and 2 * 100 / 50 = 4.
    EXPECT_EQ(sprite->NaturalSize(), (Vec2{6, 4}));
}

TEST(Pictures, TintAndRawImageUvRect) {
    Harness h({.assetsDir = gfxtest::Fixtures()});
    ASSERT_TRUE(h.LoadScene("Empty"));
    Image* tinted = Box(h, "Tinted", {0, 0}, {0.5f, 1})->AddComponent<Image>();
    tinted->color = Color::Bytes(255, 128, 0);
    // The tint multiplies the colour channel by channel: red 255 * 0.5 rounds to 128, while green
    // stays 128.
    tinted->tint = Color{0.5f, 1, 1, 1};

    // Left column of a 2x1 texture: red, right: green; the uv rect shows only the right one.
    auto tex = Texture::Solid(2, 1, Color{1, 0, 0, 1});
    tex->SetPixel(1, 0, Color{0, 1, 0, 1});
    // Without this, filtering would blend red into the green next to the edge of the uv rect.
    tex->smooth = false;
    RawImage* raw = Box(h, "Raw", {0.5f, 0}, {1, 1})->AddComponent<RawImage>();
    raw->texture = tex;
    raw->uvRect = {0.5f, 0, 0.5f, 1};
    // Half of a texture two pixels wide, at full height, is one pixel by one.
    EXPECT_EQ(raw->NaturalSize(), (Vec2{1, 1}));

    auto frame = gfxtest::Capture(h);
    EXPECT_EQ(At(*frame, 0.25f, 0.5f), (Rgb{128, 128, 0}));
    EXPECT_EQ(At(*frame, 0.75f, 0.5f), (Rgb{0, 255, 0}));
}

// Covers the lower-left half of its node with blue and counts its builds, so a test can tell a
// rebuild from a redraw.
struct Triangle : MeshGraphic {
    ENGINE_COMPONENT(Triangle)
    int built = 0;
    std::vector<int> extraIndices;
    void OnPopulateMesh(MeshBuilder& mesh) override {
        ++built;
        Rect r = GetNode()->LocalRect();
        int a = mesh.AddVertex({r.x, r.y, 0}, Color{0, 0, 1, 1});
        int b = mesh.AddVertex({r.x + r.w, r.y, 0}, Color{0, 0, 1, 1});
        int c = mesh.AddVertex({r.x, r.y + r.h, 0}, Color{0, 0, 1, 1});
        mesh.AddTriangle(a, b, c);
        // Added after the valid triangle, so a test can append indices that point at no vertex.
        mesh.indices.insert(mesh.indices.end(), extraIndices.begin(), extraIndices.end());
    }
};

TEST(Pictures, MeshIsRebuiltOnlyWhenDirtyAndDrawn) {
    Harness h({.assetsDir = gfxtest::Fixtures()});
    ASSERT_TRUE(h.LoadScene("Empty"));
    Triangle* tri = Box(h, "Mesh", {0, 0}, {1, 1})->AddComponent<Triangle>();
    tri->extraIndices = {0, 1, 99}; // a bad triangle is dropped, the rest still draws
    // Three frames but one build: the mesh is kept until something marks it dirty.
    h.StepFrames(3);
    EXPECT_EQ(tri->built, 1);
    tri->SetVerticesDirty();
    h.StepFrame();
    EXPECT_EQ(tri->built, 2);
    // Three, not six: a rebuild starts from an empty mesh instead of adding to the old one.
    EXPECT_EQ(tri->Mesh().VertexCount(), 3);

    auto frame = gfxtest::Capture(h);
    EXPECT_EQ(At(*frame, 0.1f, 0.1f), (Rgb{0, 0, 255})) << "inside the lower-left triangle";
    // The slanted edge runs from the upper-left to the lower-right corner, so points whose
    // fractions add up to more than 1 are outside.
    EXPECT_EQ(At(*frame, 0.9f, 0.9f), (Rgb{0, 0, 0})) << "outside it";
}

// Inputs are clamped to 0..1 and scaled by 255, and ties go to the even number: 127.5 gives 128,
// 2.5 gives 2 and 3.5 gives 4.
TEST(Pictures, MeshColoursRoundHalfToEven) {
    struct Case {
        float in;
        int out;
    } cases[] = {{0, 0}, {1, 255}, {-0.5f, 0}, {2, 255}, {0.5f, 128}, {2.5f / 255.f, 2}, {3.5f / 255.f, 4}};
    for (auto& c : cases) EXPECT_EQ(int(MeshBuilder::ToByte(c.in)), c.out) << c.in;
}

struct Fade : Component, OverlayClient {
    ENGINE_COMPONENT(Fade)
    std::shared_ptr<Texture> black = Texture::Solid(1, 1, Color::Black());
    float alpha = 1;
    int depth = 0;
    // The depth is set before drawing so that the texture is placed at this client's depth.
    void OnOverlay(Overlay& o) override {
        o.depth = depth;
        o.DrawTexture(o.FullScreen(), black, Color{1, 1, 1, alpha});
    }
};

TEST(Pictures, OverlayDrawsAboveScenesLowerDepthOnTop) {
    Harness h({.assetsDir = gfxtest::Fixtures()});
    ASSERT_TRUE(h.LoadScene("Empty"));
    Image* white = Box(h, "White", {0, 0}, {1, 1})->AddComponent<Image>();
    white->color = Color::White();
    Node* holder = h.Find("Canvas")->CreateChild("Fades");
    // Added before the red one yet expected on top, so the depth decides and not the order of the
    // components.
    Fade* half = holder->AddComponent<Fade>();
    half->alpha = 0.5f;
    half->depth = -1000;
    Fade* red = holder->AddComponent<Fade>();
    red->black = Texture::Solid(1, 1, Color{1, 0, 0, 1});
    red->depth = 0;
    h.StepFrame();
    // Red first (depth 0), then the half-black fade at depth -1000 over it.
    EXPECT_NEAR(At(*gfxtest::Capture(h), 0.5f, 0.5f).r, 128, 2);
    // Red hides the white image completely; any green would mean the white shows through.
    EXPECT_EQ(At(*gfxtest::Capture(h), 0.5f, 0.5f).g, 0);

    holder->SetActive(false);
    h.StepFrame();
    EXPECT_EQ(At(*gfxtest::Capture(h), 0.5f, 0.5f), (Rgb{255, 255, 255})) << "inactive clients draw nothing";
}

TEST(Pictures, ParticlesRepeatWithTheSeedAndDieAfterTheirLifetime) {
    Harness h({.assetsDir = gfxtest::Fixtures()});
    ASSERT_TRUE(h.LoadScene("Empty"));
    // Makes an emitter with one burst of five and no steady flow, so the count can only fall. Both
    // emitters share a seed and must therefore move alike.
    auto make = [&](const char* name) {
        Particles* p = Box(h, name, {0.5f, 0.5f}, {0.5f, 0.5f})->AddComponent<Particles>();
        p->burst = 5;
        p->rate = 0;
        p->lifetime = {0.5f, 1.f};
        p->seed = 42;
        return p;
    };
    Particles* a = make("A");
    Particles* b = make("B");
    h.StepFrames(10);
    // Ten frames have to stay below the shortest lifetime of 0.5 s for all five to be alive still.
    ASSERT_EQ(a->Live().size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(a->Live()[i].position, b->Live()[i].position);
    EXPECT_NE(a->Live()[0].position, (Vec2{0, 0})) << "they move";
    // Longer than the longest lifetime of 1 s, and with a rate of 0 nothing replaces the particles
    // that die.
    h.StepSeconds(1.1);
    EXPECT_TRUE(a->Live().empty());
}

TEST(Pictures, TextIsDrawnInItsColourAtAnySize) {
    Harness h({.assetsDir = gfxtest::Fixtures()});
    ASSERT_TRUE(h.LoadScene("Empty"));
    struct Case {
        int fontSize;
        Color color;
    } cases[] = {{200, {1, 0, 0, 1}}, {900, {0, 1, 0, 1}}}; // the second is larger than an atlas page
    for (auto& c : cases) {
        Node* n = Box(h, "Label", {0, 0}, {1, 1});
        Text* t = n->AddComponent<Text>();
        // The glyph fills its cell, so the centre pixel is pure text colour with no antialiased
        // edge.
        t->text = "\u2588"; // a full block
        t->fontSize = c.fontSize;
        t->color = c.color;
        t->alignment = TextAnchor::MiddleCenter;
        // Captured at full canvas size, one pixel per unit, so the glyph is not scaled down before
        // it is read.
        auto frame = gfxtest::Capture(h, 1080, 1920);
        Color centre = frame->GetPixel(540, 960);
        EXPECT_EQ(centre, c.color) << c.fontSize;
        // Removed at once so that the next case's pixel comes from its own label alone.
        n->DestroyNow();
    }
}

TEST(Pictures, SlicedImagesKeepTheirCornersAndStretchTheRest) {
    Harness h({.assetsDir = gfxtest::Fixtures()});
    ASSERT_TRUE(h.LoadScene("Empty"));
    // 3 x 3 pixels: red corners, green edges, blue centre; one-pixel borders.
    auto tex = Texture::Solid(3, 3, Color{0, 1, 0, 1});
    for (int c : {0, 2})
        for (int r : {0, 2}) tex->SetPixel(c, r, Color{1, 0, 0, 1});
    tex->SetPixel(1, 1, Color{0, 0, 1, 1});
    tex->smooth = false;
    // One pixel per unit makes a one-pixel border 100 canvas units wide, whatever the image's
    // size. The point at x = 150 is therefore 50 units past the left border and shows the centre's
    // blue.
    auto sprite = Sprite::Create(tex, {0, 0, 3, 3}, {0.5f, 0.5f}, 1.f, {1, 1, 1, 1}); // 100 units per pixel
    Image* img = Box(h, "Sliced", {0, 0}, {1, 1})->AddComponent<Image>();
    img->sprite = sprite;
    img->type = Image::Type::Sliced;
    auto frame = gfxtest::Capture(h);
    struct Probe {
        const char* what;
        float x, y; // canvas units
        Rgb expected;
    } probes[] = {
        {"lower-left corner", 50, 50, {255, 0, 0}}, {"upper-right corner", 1030, 1870, {255, 0, 0}},
        {"bottom edge", 540, 50, {0, 255, 0}},      {"left edge", 50, 960, {0, 255, 0}},
        {"centre", 540, 960, {0, 0, 255}},          {"just inside a corner's reach", 150, 960, {0, 0, 255}},
    };
    for (auto& p : probes) EXPECT_EQ(At(*frame, p.x / 1080.f, p.y / 1920.f), p.expected) << p.what;
}

TEST(Pictures, RotatedPicturesTurnCounterClockwise) {
    Harness h({.assetsDir = gfxtest::Fixtures()});
    ASSERT_TRUE(h.LoadScene("Empty"));
    Node* n = h.Find("Canvas")->CreateChild("Turned");
    n->Rect().sizeDelta = {800, 400};
    // After a quarter turn the 800 x 400 picture is 400 wide and 800 high.
    n->Rect().rotationZ = 90;
    n->AddComponent<Image>()->sprite = SpriteLibrary::Load("Sprites/halves"); // red left, blue right
    auto frame = gfxtest::Capture(h);
    // 0.1 of 1920 is 192 units from the centre, well within the turned picture's reach of 400.
    EXPECT_EQ(At(*frame, 0.5f, 0.5f - 0.1f), (Rgb{255, 0, 0})) << "the left half turned to the bottom";
    EXPECT_EQ(At(*frame, 0.5f, 0.5f + 0.1f), (Rgb{0, 0, 255})) << "the right half turned to the top";
    // 270 units to the side: beyond the turned half-width of 200, but inside the 400 the picture
    // covered before turning.
    EXPECT_EQ(At(*frame, 0.5f + 0.25f, 0.5f), (Rgb{0, 0, 0})) << "nothing where the unturned picture was";
}

} // namespace
