// The rank tab: the server's ranks as rows sorted best first, fetched once per language, and the
// scroll hint.
#include "HomeFixture.h"

#include "Scripts/RankPanel.h"
#include "Scripts/Utils/Lang.h"
#include "ui/ScrollRect.h"

#include <climits>

namespace {

using Info = RankPanel::RankInfo;

std::vector<std::pair<std::string, int>> Sorted(const engine::JsonValue& ranks, const std::vector<int>& removed = {}) {
    std::vector<std::pair<std::string, int>> out;
    for (const Info& e : RankPanel::Entries(ranks, removed, [](int i) { return "g" + std::to_string(i); }))
        out.emplace_back(e.Caption, e.Rank);
    return out;
}

TEST(RankEntries, SortBestFirstStablyWithoutOverflowAndUnrankedLast) {
    constexpr int NONE = Info::UNRANKED;
    const struct {
        const char* name;
        engine::JsonValue ranks;
        std::vector<std::pair<std::string, int>> expected;
    } cases[] = {
        {"ranks, and 0 as none", {3, 0, 1}, {{"g2", 1}, {"g0", 3}, {"g1", NONE}}},
        {"equal ranks keep their order", {2, 1, 2, 1}, {{"g1", 1}, {"g3", 1}, {"g0", 2}, {"g2", 2}}},
        {"negatives first, in order", {-5, 4, -5, -1}, {{"g0", -5}, {"g2", -5}, {"g3", -1}, {"g1", 4}}},
        {"extremes do not overflow",
         {INT_MAX - 1, INT_MIN, 0, 1},
         {{"g1", INT_MIN}, {"g3", 1}, {"g0", INT_MAX - 1}, {"g2", NONE}}},
        {"not numbers are unranked", {"7", nullptr, 2}, {{"g2", 2}, {"g0", NONE}, {"g1", NONE}}},
        {"no array", engine::JsonValue::object(), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Sorted(c.ranks), c.expected);
    }
    EXPECT_EQ(RankPanel::RankText(NONE), "");
    EXPECT_EQ(RankPanel::RankText(12), "12");
    const Info lowest{"a", INT_MIN}, highest{"b", INT_MAX};
    EXPECT_EQ(lowest.CompareTo(highest), -1);
    EXPECT_EQ(highest.CompareTo(lowest), 1);
}

TEST(RankEntries, LeaveOutTheRemovedGames) {
    engine::JsonValue ranks = engine::JsonValue::array();
    for (int i = 0; i < 26; ++i) ranks.push_back(i + 1);
    const auto entries = Sorted(ranks, {20, 21});
    ASSERT_EQ(entries.size(), 24u);
    EXPECT_EQ(entries[19].first, "g19");
    EXPECT_EQ(entries[20].first, "g22") << "games 20 and 21 are left out";
}

class RankTabTest : public HomeTest {
protected:
    void SetUp() override {
        HomeTest::SetUp();
        StoreLogin();
        engine::JsonValue ranks = engine::JsonValue::array();
        for (int i = 0; i < 26; ++i) ranks.push_back(i == 3 ? 0 : 26 - i); // game 25 ranks first
        Answer("rank", engine::JsonValue{{"errcode", 0}, {"ranks", ranks}}.dump());
        Open();
        ConfirmAllBoxes();
    }
    RankPanel* Rank() { return Home()->Rank(); }
    void PressTab() {
        Tap(MAIN, "Panel/Panel_Bottom/Button_Rank");
        Settle();
    }
    std::string Row(int n, const char* text) {
        return TextOf("Panel/Panel_Rank/Scroll View/Viewport/Content/Panel_" + std::to_string(n) + "/" + text);
    }
    bool RowShown(int n) {
        return Visible(MAIN, "Panel/Panel_Rank/Scroll View/Viewport/Content/Panel_" + std::to_string(n));
    }
};

TEST_F(RankTabTest, TheFirstPressFetchesTheRowsBestFirstAndLaterPressesSendNothing) {
    ASSERT_NE(Rank(), nullptr);
    PressTab();
    ASSERT_EQ(fakes.http->RequestsTo("rank").size(), 1u);
    EXPECT_TRUE(fakes.http->RequestsTo("rank")[0].body.empty()) << "sent without a body";
    EXPECT_TRUE(Rank()->isRankLoad);
    EXPECT_EQ(Row(1, "Text_Name"), Lang::getString("game_name_26"));
    EXPECT_EQ(Row(1, "Text_Rank"), "1");
    EXPECT_EQ(Row(25, "Text_Rank"), "26");
    EXPECT_EQ(Row(26, "Text_Name"), Lang::getString("game_name_4")) << "unranked last";
    EXPECT_EQ(Row(26, "Text_Rank"), "");
    EXPECT_TRUE(RowShown(26));

    Tap(MAIN, "Panel/Panel_Bottom/Button_Home");
    PressTab();
    EXPECT_EQ(fakes.http->RequestsTo("rank").size(), 1u);
    auto* scroll = Get<engine::ScrollRect>(MAIN, "Panel/Panel_Rank/Scroll View");
    ASSERT_TRUE(scroll);
    EXPECT_FLOAT_EQ(scroll->VerticalNormalizedPosition(), 1.f) << "shown at its top";
}

TEST_F(RankTabTest, InEnglishTheChineseOnlyGamesAreLeftOutAndNoEmptyRowsShow) {
    ASSERT_TRUE(Lang::Instance()->LoadAsset("English"));
    PressTab();
    Home()->ChangeTrainLang(1);
    EXPECT_FALSE(Rank()->isRankLoad) << "a language change fetches again";
    Tap(MAIN, "Panel/Panel_Bottom/Button_Home");
    PressTab();
    ASSERT_EQ(fakes.http->RequestsTo("rank").size(), 2u);
    EXPECT_EQ(Row(1, "Text_Name"), Lang::getString("game_name_26"));
    EXPECT_EQ(Row(24, "Text_Name"), Lang::getString("game_name_4"));
    for (int n = 1; n <= 24; ++n) EXPECT_TRUE(RowShown(n)) << n;
    EXPECT_FALSE(RowShown(25));
    EXPECT_FALSE(RowShown(26));
}

TEST_F(RankTabTest, ARefusedAnswerChangesNoRowAndTheNextPressAsksAgain) {
    fakes.http->Clear();
    Answer("rank", R"({"errcode": 500, "msg": "busy"})");
    PressTab();
    EXPECT_FALSE(Rank()->isRankLoad);
    EXPECT_EQ(NextBox(), "<no box>");
    Tap(MAIN, "Panel/Panel_Bottom/Button_Home");
    PressTab();
    EXPECT_EQ(fakes.http->RequestsTo("rank").size(), 2u);
}

} // namespace
