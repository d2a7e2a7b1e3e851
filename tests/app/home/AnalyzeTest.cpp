// The radar chart's mesh and animation, and the analysis tab: its access rules, the locked
// abilities and ages, short arrays.
#include "HomeFixture.h"

#include "Scripts/AnalyzePanel.h"
#include "Scripts/Components/RadarMap.h"
#include "Scripts/Utils/SystemManager.h"
#include "testing/Screenshot.h"

#include <filesystem>

namespace {

class RadarMapTest : public HomeTest {
protected:
    void SetUp() override {
        HomeTest::SetUp();
        StoreLogin();
        Open();
        ConfirmAllBoxes();
        auto tree = harness.Scenes().Build(
            *engine::ParseJson(R"({"name": "Chart", "components": [{"type": "RadarMap", "color": "#0000FF"}]})"),
            "test");
        radar = Root()->AddChild(std::move(tree))->GetComponent<RadarMap>();
        ASSERT_TRUE(radar);
    }
    engine::Vec3 DataPoint(int axis) { return radar->VertexPositions()[std::size_t(axis)]; }

    RadarMap* radar = nullptr;
};

TEST_F(RadarMapTest, TheMeshHasTheGridTheSpokesAndTheDataPolygon) {
    radar->SetData({1, 1, 1, 1, 1, 1}, false);
    const engine::MeshBuilder& mesh = radar->Mesh();
    EXPECT_EQ(mesh.VertexCount(), 61);
    EXPECT_EQ(mesh.TriangleCount(), 48);
    // Value 1 lies on the outer ring (radius 100): axis 0 up, the others clockwise.
    EXPECT_NEAR(DataPoint(0).x, 0, 1e-3);
    EXPECT_NEAR(DataPoint(0).y, 100, 1e-3);
    EXPECT_NEAR(DataPoint(1).x, 86.6025, 1e-3);
    EXPECT_NEAR(DataPoint(1).y, 50, 1e-3);
    EXPECT_NEAR(DataPoint(3).y, -100, 1e-3);
    // The outer ring's first point is a band of half-width 1 along the spoke.
    EXPECT_NEAR(mesh.vertices[24].position.y, 99, 1e-3);
    EXPECT_NEAR(mesh.vertices[25].position.y, 101, 1e-3);
    const engine::MeshVertex& centre = mesh.vertices[54];
    EXPECT_EQ(centre.b, 255) << "the data polygon in the element's colour";
    EXPECT_EQ(centre.r, 0);

    radar->SetData({0, 0, 0, 0, 0, 0}, false);
    radar->Mesh();
    EXPECT_NEAR(DataPoint(0).y, 25, 1e-2) << "0 lies at a quarter of the radius";
    radar->SetData(std::vector<float>(6, -0.33333f), false);
    radar->Mesh();
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(DataPoint(i).Length(), 0, 1e-3) << "the minimum collapses";
}

TEST_F(RadarMapTest, AnotherCountLogsAndRedrawsWithThatManyAxes) {
    radar->SetData({1, 1, 1, 1, 1}, false);
    EXPECT_TRUE(harness.HasLog(engine::LogKind::Error, "数据应尽量和雷达图边数保持一致"));
    EXPECT_EQ(radar->SideCount(), 5);
    radar->Mesh();
    ASSERT_EQ(radar->VertexPositions().size(), 5u);
    radar->SetSideCount(6); // the values keep their first five and gain a zero
    EXPECT_EQ(radar->Values(), (std::vector<float>{1, 1, 1, 1, 1, 0}));
}

TEST_F(RadarMapTest, TheAnimationMovesInFiftyStepsAndEndsOnTheValues) {
    radar->SetData({0, 0, 0, 0, 0, 0}, false);
    radar->SetData({1, 1, 1, 1, 1, 1}, true);
    EXPECT_TRUE(radar->IsAnimating());
    harness.StepUntil([&] { return radar->Values()[0] >= 0.5f; }, 200);
    EXPECT_FLOAT_EQ(radar->Values()[0], 0.5f) << "half way after 25 steps";
    harness.StepUntil([&] { return !radar->IsAnimating(); }, 200);
    EXPECT_EQ(radar->Values(), std::vector<float>(6, 1.f));
}

class AnalyzeTabTest : public HomeTest {
protected:
    void OpenWith(const std::string& enable, const std::string& enter) {
        updateAnswer = std::string(R"({"data_versions": ["g1"], "games": )") + GAMES +
                       R"(, "slogans": ["每天進步一點點"], "systems": [{"key": "enable_analyze", "value": ")" + enable +
                       R"("}]})";
        enterAnswer = enter;
        StoreLogin("amy");
        Open();
        ConfirmAllBoxes();
    }
    void PressTab() {
        Tap(MAIN, "Panel/Panel_Bottom/Button_Home");
        Tap(MAIN, "Panel/Panel_Bottom/Button_Analyze");
        Settle();
    }
    AnalyzePanel* Tab() { return Home()->Analyze(); }
    std::string AxisLabel(int k) {
        return TextOf("Panel/Panel_Analyze/Panel/Image_Chart/Text_Value" + std::to_string(k));
    }
    std::string Age(int k) {
        return TextOf("Panel/Panel_Analyze/Panel/Image_Ages/Panel_Age" + std::to_string(k) + "/Text_Age");
    }
};

TEST_F(AnalyzeTabTest, WhoMaySeeTheTab) {
    OpenWith("0", R"({"analyze": 0})");
    const struct {
        const char* enable;
        int analyze;
        bool open;
    } cases[] = {
        {"0", 1, true}, {"1", 2, false}, {"1", 0, true}, {"0", 0, false}, {"", 3, false}, {"5", 3, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("enable_analyze '") + c.enable + "', analyze " + std::to_string(c.analyze));
        SystemManager::Instance()->valueDict["enable_analyze"] = c.enable;
        UserInfo::Instance()->analyze = c.analyze;
        EXPECT_EQ(AnalyzePanel::IsOpen(), c.open);
    }
    // From "enter" to the tab: an "analyze" of 1 opens it although the server's value is 0.
    UserInfo::Instance()->analyze = 1;
    SystemManager::Instance()->valueDict["enable_analyze"] = "0";
    PressTab();
    EXPECT_EQ(fakes.http->RequestsTo("analyze").size(), 1u);
}

TEST_F(AnalyzeTabTest, ALockedTabLocksEveryLabelAtEachPress) {
    OpenWith("0", R"({"analyze": 0})");
    PressTab();
    EXPECT_EQ(NextBox(), LanguageService::Instance().GetFromFile("UIInfo", "UIInfo.Closed", ""));
    EXPECT_EQ(BoxText(), "此功能尚未開放");
    ConfirmBox();
    EXPECT_TRUE(fakes.http->RequestsTo("analyze").empty());
    EXPECT_TRUE(Age(1).ends_with("<size=40>歲</size>")) << Age(1);
    EXPECT_TRUE(AxisLabel(2).ends_with(
        "<size=40>" + LanguageService::Instance().GetFromFile("UIInfo", "UIInfo.TextValue2", "?") + "</size>"));
}

TEST_F(AnalyzeTabTest, AnAnswerFillsBothChartsLocksZeroAbilitiesAndShowsTheAges) {
    analyzeAnswer = R"({"errcode": 0, "radar_1": [0, 0.5, 0.5, 0.5, 0.5, 0.5],
                        "radar_2": [0.4, 0.4, 0.4, 0.4, 0.4, 0.4], "ages": [72.25, 70, 65.5, 40, 41, 42, 99]})";
    OpenWith("1", R"({"analyze": 0})");
    PressTab();
    ASSERT_EQ(Bodies("analyze").size(), 1u);
    EXPECT_EQ(Bodies("analyze")[0], (engine::JsonValue{{"type", 1}}));
    EXPECT_EQ(NextBox(), "每個小遊戲至少要玩3次以上才可解鎖喔！");
    auto* ok = Get<engine::Text>("Message", "Panel_Message/Button_Enter/Text");
    if (!ok || !Visible("Message", "Panel_Message/Button_Enter"))
        ok = Get<engine::Text>("Message", "Panel_Message/Button_Ok/Text");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->text, "知道了");
    ConfirmBox();
    EXPECT_TRUE(AxisLabel(1).ends_with("</size>")) << "ability 1 is locked";
    EXPECT_EQ(AxisLabel(2), LanguageService::Instance().GetFromFile("UIInfo", "UIInfo.TextValue2", "?"));
    EXPECT_EQ(Age(1), "72.25歲");
    EXPECT_EQ(Age(2), "70歲");
    EXPECT_EQ(Age(3), "65.5歲");
    EXPECT_EQ(TextOf("Panel/Panel_Analyze/Panel/Text_Title_Sub"),
              "amy " + LanguageService::Instance().GetFromFile("UIInfo", "UIInfo.TextTitleSub", ""));
    EXPECT_EQ(TextOf("Panel/Panel_Analyze/Text_Slogan"), "每天進步一點點");
    harness.StepSeconds(1); // the charts' opening animation ends
    EXPECT_EQ(Tab()->radarMaps[0]->Values(), (std::vector<float>{0, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}));
    EXPECT_EQ(Tab()->radarMaps[1]->Values(), std::vector<float>(6, 0.4f));
    const auto dir = std::filesystem::path(TRAIN_BIN_DIR) / "screenshots" / "home";
    EXPECT_TRUE(engine::SaveScreenshot(harness.GetEngine(), dir / "analyze_values.png", 540, 960));

    PressTab();
    EXPECT_EQ(Bodies("analyze").size(), 1u) << "a second press sends nothing";
}

TEST_F(AnalyzeTabTest, ShortOrMissingArraysAndRefusalsAreHarmless) {
    analyzeAnswer = R"({"errcode": 0, "radar_1": [1, 2, 3], "radar_2": [1, 2, 3, 4, 5, 6]})";
    OpenWith("1", R"({"analyze": 0})");
    PressTab();
    EXPECT_EQ(NextBox(), "<no box>") << "no ability locked by a short array";
    EXPECT_EQ(Tab()->radarMaps[0]->Values(), std::vector<float>(6, 0.f)) << "a short array counts as missing";
    for (int k = 1; k <= 6; ++k) EXPECT_TRUE(Age(k).ends_with("<size=40>歲</size>")) << "no ages: all locked";
    EXPECT_TRUE(Tab()->isAnalyzeInit);

    fakes.http->Clear();
    Tab()->isAnalyzeInit = false;
    Answer("analyze", R"({"errcode": 3001, "msg": "稍後再試"})");
    PressTab();
    EXPECT_EQ(NextBox(), "稍後再試");
    ConfirmBox();
    EXPECT_FALSE(Tab()->isAnalyzeInit);
    PressTab();
    EXPECT_EQ(fakes.http->RequestsTo("analyze").size(), 2u) << "the next press asks again";
}

} // namespace
