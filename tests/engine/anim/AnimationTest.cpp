#include "anim/Animation.h"
#include "anim/AnimationClip.h"
#include "anim/Animator.h"
#include "testing/Harness.h"
#include "ui/Image.h"
#include "ui/OpacityGroup.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {

std::filesystem::path Fixtures() { return std::filesystem::path(__FILE__).parent_path() / "fixtures"; }

class AnimationTest : public ::testing::Test {
protected:
    Harness h{{.assetsDir = Fixtures(), .echoLog = false}};
    Node* node = nullptr;
    Image* image = nullptr;
    Animation* anim = nullptr;

    void SetUp() override {
        ASSERT_TRUE(h.LoadScene("Empty"));
        auto root = std::make_unique<Node>("Card");
        image = root->AddComponent<Image>();
        root->CreateChild("Child")->SetActive(false);
        anim = root->AddComponent<Animation>();
        anim->playAutomatically = false;
        node = h.Scenes().GetScene("Empty")->AddRoot(std::move(root));
        ASSERT_TRUE(anim->AddClip("alpha_in"));
        ASSERT_TRUE(anim->AddClip("grow"));
        ASSERT_TRUE(anim->AddClip("slide"));
    }
};

TEST_F(AnimationTest, AnAlphaClipKeepsTheColourCodeSet) {
    image->color = {0.2f, 0.4f, 0.6f, 0.f};
    ASSERT_TRUE(anim->Play("alpha_in"));
    h.StepSeconds(0.25);
    EXPECT_NEAR(image->color.a, 0.5f, 0.05f);
    EXPECT_EQ((Color{image->color.r, image->color.g, image->color.b, 0}), (Color{0.2f, 0.4f, 0.6f, 0}));
    image->color.r = 0.9f; // code recolours mid-clip
    h.StepSeconds(0.5);
    EXPECT_FALSE(anim->IsPlaying());
    EXPECT_EQ(image->color, (Color{0.9f, 0.4f, 0.6f, 1.f})) << "only alpha is the clip's";
    EXPECT_EQ(node->Rect().localScale, (Vec3{1, 1, 1}));
}

TEST_F(AnimationTest, ClipsHoldTheLastFrameAndSampleAtZeroResets) {
    anim->Play("grow");
    EXPECT_TRUE(anim->IsPlaying("grow"));
    h.StepFrame();
    EXPECT_FALSE(node->Find("Child")->ActiveSelf()) << "child path, before its step";
    h.StepSeconds(1);
    EXPECT_FALSE(anim->IsPlaying());
    EXPECT_EQ(node->Rect().localScale.x, 2) << "holds the last frame";
    EXPECT_TRUE(node->Find("Child")->ActiveSelf());
    h.StepFrames(3);
    EXPECT_EQ(node->Rect().localScale.x, 2);

    EXPECT_TRUE(anim->Sample("grow", 0));
    EXPECT_EQ(node->Rect().localScale, (Vec3{1, 1, 1}));
    EXPECT_FALSE(node->Find("Child")->ActiveSelf());
    EXPECT_FALSE(anim->IsPlaying()) << "sampling does not start playback";
}

TEST_F(AnimationTest, PlayingAnotherClipOrStoppingFreezesWhereItIs) {
    anim->Play("grow");
    h.StepSeconds(0.25);
    float mid = node->Rect().localScale.x;
    anim->Stop();
    h.StepSeconds(0.5);
    EXPECT_EQ(node->Rect().localScale.x, mid);
    EXPECT_FALSE(anim->Play("nope"));
    EXPECT_TRUE(anim->Play("alpha_in"));
    h.StepSeconds(1);
    EXPECT_EQ(node->Rect().localScale.x, mid) << "the second clip leaves scale alone";
}

TEST_F(AnimationTest, RelativePositionCurvesOffsetFromWhereCodePutTheNode) {
    node->Rect().anchoredPosition = {300, 500};
    anim->Play("slide");
    EXPECT_EQ(node->Rect().anchoredPosition, (Vec2{300, 400})) << "the first frame is written at once";
    h.StepSeconds(0.2);
    node->Rect().anchoredPosition.y += 1000; // code moves it during the clip
    h.StepSeconds(0.5);
    EXPECT_NEAR(node->Rect().anchoredPosition.y, 1500, 1e-3);
    anim->Play("slide");
    h.StepSeconds(0.5);
    EXPECT_NEAR(node->Rect().anchoredPosition.y, 1500, 1e-3) << "replaying does not drift";
    EXPECT_EQ(node->Rect().anchoredPosition.x, 300);
}

TEST_F(AnimationTest, PlayAutomaticallyRestartsOnEachActivation) {
    anim->playAutomatically = true;
    anim->SetDefaultClip("grow");
    node->SetActive(false);
    node->SetActive(true);
    EXPECT_TRUE(anim->IsPlaying("grow"));
    h.StepSeconds(1);
    EXPECT_FALSE(anim->IsPlaying());
    node->SetActive(false);
    node->SetActive(true);
    EXPECT_TRUE(anim->IsPlaying("grow"));
    EXPECT_EQ(node->Rect().localScale.x, 1) << "restarted from its first frame";
}

TEST_F(AnimationTest, AnimatorTriggerPlaysItsClip) {
    auto* animator = node->AddComponent<Animator>();
    animator->MapTrigger("Start", "grow");
    EXPECT_FALSE(animator->SetTrigger("Stop"));
    EXPECT_TRUE(animator->SetTrigger("Start"));
    h.StepSeconds(1);
    EXPECT_EQ(node->Rect().localScale.x, 2);
    EXPECT_FALSE(animator->IsPlaying());
}

TEST_F(AnimationTest, BadClipsAreRejectedWithTheReason) {
    EXPECT_FALSE(anim->AddClip("broken"));
    EXPECT_TRUE(h.HasLog(LogKind::Error, "unknown channel \"colour.a\""));
    struct Case {
        const char* json;
        const char* reason;
    };
    const Case cases[] = {
        {R"({"curves": {}})", "\"curves\" must be an array"},
        {R"({"curves": [{"channel": "scale.x", "keys": []}]})", "non-empty"},
        {R"({"curves": [{"channel": "scale.x", "keys": [[0]]}]})", "key 0"},
        {R"({"curves": [{"channel": "scale.x", "keys": [[0, 1, "bouncy"]]}]})", "key 0"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(AnimationClip::Parse(*ParseJson(c.json), "x", &error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.json << " -> " << error;
    }
}

TEST(CommonClips, EveryShippedClipLoadsAndIsShort) {
    Harness h({.echoLog = false});
    for (const char* name : {"card_fadein", "card_fadeout", "fadein", "fadeout", "fadein_up", "fadein_zoomin", "pop",
                             "ready_num", "page_in", "page_out", "page_fadein", "page_fadeout", "bubble"}) {
        auto clip = AnimationClip::Load(name);
        ASSERT_TRUE(clip) << name;
        EXPECT_GE(clip->Length(), 0.2f) << name;
        EXPECT_LE(clip->Length(), 0.5f) << name;
    }
}

TEST(CommonClips, FadesAndPagesEndWhereTheyShould) {
    Harness h({.echoLog = false});
    Node page("Page");
    auto* group = page.AddComponent<OpacityGroup>();
    auto* img = page.AddComponent<Image>();
    struct Case {
        const char* clip;
        float alpha, groupAlpha, x;
    };
    const Case cases[] = {
        {"card_fadein", 1, 1, 0}, {"card_fadeout", 0, 1, 0},    {"page_out", 0, 1, 1080},
        {"page_in", 0, 1, 0},     {"page_fadeout", 0, 0, -200}, {"page_fadein", 0, 1, 0},
    };
    ClipSampleState state;
    for (const Case& c : cases) {
        auto clip = AnimationClip::Load(c.clip);
        ASSERT_TRUE(clip);
        clip->Sample(&page, clip->Length(), state);
        EXPECT_EQ(img->color.a, c.alpha) << c.clip;
        EXPECT_EQ(group->alpha, c.groupAlpha) << c.clip;
        EXPECT_EQ(page.Rect().anchoredPosition.x, c.x) << c.clip;
    }
}

} // namespace
