// The training tab: the list rebuilt from the catalogue, the choice of a game with its scroll
// memory, and the tab button under the daily-challenge obligation.
#include "TrainFixture.h"

#include "ui/Button.h"
#include "ui/ScrollRect.h"

#include <map>

namespace traintest {
namespace {

// Returns null for a missing node as well as for a node without a ScrollRect.
engine::ScrollRect* ScrollOf(engine::Node* node) { return node ? node->GetComponent<engine::ScrollRect>() : nullptr; }

// The records mix the cases that decide listing: sort values out of order, equal sort values, a
// group that does not exist, a missing caption and an old status. Game 3 gets no caption here, so
// Record() names it "遊戲 4", its index plus one.
TEST_F(TrainTest, TheListShowsEachGroupsGamesInSortOrderAndLeavesOutWhatItCannotList) {
    SetCatalogue({
        Record(0, 0, 2, "箭頭滑一滑"),
        Record(1, 0, 10, "色字不符(進階版)"),
        Record(3, 0, 1),
        Record(4, 1, 0),
        Record(5, 1, 0),
        Record(2, 7, 1),        // no such group
        Record(6, 1, 1, "", 0), // replaced below by an empty caption
        Record(8, 5, 1, "舊遊戲", GameData::STATUS_OLD),
    });
    // Done on the stored entry because Record() would replace an empty caption with "遊戲 7".
    SystemManager::Instance()->gameDataDict[6].caption.clear();
    OpenHost();
    TrainPanel* train = Train();

    // A button's name is its game's sort value. Games 3, 0 and 1 have sort 1, 2 and 10; compared
    // as text, "10" would come before "2".
    EXPECT_EQ(ButtonNames(1), (std::vector<std::string>{"1", "2", "10"})) << "sort values are numbers, not text";
    // Games 4 and 5 share sort 0. Both must stay, so equal sort values may not overwrite one
    // another.
    EXPECT_EQ(ButtonNames(2), (std::vector<std::string>{"0", "0"}));
    EXPECT_EQ(TextOf(ButtonOf(1, 0)->Find("Text")), "遊戲 4");
    EXPECT_EQ(TextOf(ButtonOf(1, 2)->Find("Text")), "色字不符\n(進階版)");
    EXPECT_EQ(TextOf(ButtonOf(1, 1)->Find("Text")), "箭頭滑一滑");
    // Game 8 is the sole record of group 6 and has the old status, so that group stays hidden like
    // the ones without records.
    for (int group = 1; group <= TrainPanel::GROUP_COUNT; ++group)
        EXPECT_EQ(train->GroupList(group)->ActiveSelf(), group <= 2) << "group " << group;

    // This list is in index order, not in the order on screen, where group 1 shows 3, 0, 1. Games
    // 2, 6 and 8 are missing for their group, caption and status.
    EXPECT_EQ(train->activeGameIndexList, (std::vector<int>{0, 1, 3, 4, 5}));
    std::vector<int> captioned;
    for (const auto& [index, text] : train->trainCaptionTexts) captioned.push_back(index);
    EXPECT_EQ(captioned, (std::vector<int>{0, 1, 3, 4, 5}));
    EXPECT_TRUE(train->hasOldGame);
    EXPECT_TRUE(Challenge()->PlayOldButton()->ActiveSelf()) << "an older game shows the older-games button";
}

// FullCatalogue() leaves each status at 0, so there is no older game. The button is switched on by
// hand before the second rebuild to show that the rebuild leaves its state alone instead of
// setting it to hidden.
TEST_F(TrainTest, TheOlderGamesButtonKeepsTheStateTheAssetsGaveItWithoutAnOlderGame) {
    SetCatalogue(FullCatalogue());
    OpenHost();
    EXPECT_FALSE(Challenge()->PlayOldButton()->ActiveSelf());
    Challenge()->PlayOldButton()->SetActive(true);
    Train()->RefreshGameMenu();
    EXPECT_TRUE(Challenge()->PlayOldButton()->ActiveSelf()) << "the rebuild never hides it";
}

TEST_F(TrainTest, AChosenGameKeepsTheScrollPositionsForTheNextOpening) {
    SetCatalogue(FullCatalogue());
    OpenHost();
    ScrollOf(Train()->ScrollView())->SetVerticalNormalizedPosition(0.9f);
    ScrollOf(Train()->GroupList(1))->SetHorizontalNormalizedPosition(0.5f);
    harness.StepFrame();
    engine::Node* button = ButtonOf(1, 2);
    // FullCatalogue() gives every game sort 0, so the name cannot identify the button. The label
    // does: for "遊戲 4" the prefix is cut off by its length in bytes, 4 is parsed and less one
    // gives index 3.
    const int chosen = std::stoi(TextOf(button->Find("Text")).substr(std::string("遊戲 ").size())) - 1;
    input.Tap(engine::InputDriver::CenterOf(button)); // the buttons share their names (the sort value)

    EXPECT_NEAR(Stored().GetFloat(TrainPanel::PP_ScrollPos), 0.9f, 1e-3);
    // The group is stored by its number counted from 1, the same number GroupList() takes.
    EXPECT_EQ(Stored().GetInt(TrainPanel::PP_ScrollSub), 1);
    EXPECT_NEAR(Stored().GetFloat(TrainPanel::PP_ScrollSubPos), 0.5f, 1e-3);
    EXPECT_EQ(TheRoom().GameIndexs(), std::vector<int>{chosen});
    EXPECT_FALSE(TheRoom().IsChallenge());
    ASSERT_TRUE(WaitForScene(Define::SCENE_GAME_INTRO));

    // The next opening of the home screen finds the list where the user left it.
    ASSERT_TRUE(harness.Boot("TrainHost"));
    // The stored positions outlive the second Boot, which builds the screen anew; nothing in the
    // test sets the scroll views again.
    Train()->RefreshGameMenu();
    harness.StepFrame();
    EXPECT_NEAR(ScrollOf(Train()->ScrollView())->VerticalNormalizedPosition(), 0.9f, 1e-3);
    EXPECT_NEAR(ScrollOf(Train()->GroupList(1))->HorizontalNormalizedPosition(), 0.5f, 1e-3);
    // One group's position is remembered, the one the choice was made in, so group 2 is back at
    // its start.
    EXPECT_NEAR(ScrollOf(Train()->GroupList(2))->HorizontalNormalizedPosition(), 0.f, 1e-3);
}

// Zero is a real position here, so a stored 0 must not be taken for "nothing stored". The keys are
// written before OpenHost() so that the opening already finds them.
TEST_F(TrainTest, AScrollPositionAtTheVeryBottomIsRestoredToo) {
    SetCatalogue(FullCatalogue());
    Stored().SetFloat(TrainPanel::PP_ScrollPos, 0.f);
    Stored().SetInt(TrainPanel::PP_ScrollSub, 6);
    Stored().SetFloat(TrainPanel::PP_ScrollSubPos, 0.f);
    OpenHost();
    EXPECT_NEAR(ScrollOf(Train()->ScrollView())->VerticalNormalizedPosition(), 0.f, 1e-3);
}

TEST_F(TrainTest, AGameWhoseScreenIsNotBuiltShowsAMessageAndStaysOnTheList) {
    SetCatalogue({Record(UNBUILT_INDEX, 1, 1, "亮燈倒序")});
    OpenHost();
    ASSERT_TRUE(input.Tap(ButtonOf(2, 0)->Path()));
    harness.StepFrames(2);
    EXPECT_EQ(BoxText(), Lang::getString("game_not_ready"));
    EXPECT_TRUE(TheRoom().GameIndexs().empty());
    // A refused choice must not leave a scroll position behind, since no game was opened to come
    // back from.
    EXPECT_FALSE(Stored().Has(TrainPanel::PP_ScrollPos));
    // A faded change takes about half a second, so one second is enough for a wrongly started
    // change to show up in the scene name.
    harness.StepSeconds(1);
    EXPECT_EQ(harness.Scenes().ActiveSceneName(), "TrainHost");
}

// TryOpen() refuses when the limit is "1" and the stored completion date is not today, which the
// harness pins. An opening that succeeds also drops the three remembered scroll keys, while a
// refused one keeps them and shows the limit message.
TEST_F(TrainTest, TheTabButtonUnderTheChallengeObligation) {
    struct Case {
        const char* name;
        const char* limit; ///< the server value, nullptr when absent
        const char* completed;
        bool opens;
    };
    const Case cases[] = {
        {"obligation on, challenge not done today", "1", "13/03/2024", false},
        {"obligation on, never done", "1", "", false},
        {"obligation on, done today", "1", "14/03/2024", true},
        {"obligation off", "0", "", true},
        {"no server value", nullptr, "", true},
    };
    SetCatalogue(FullCatalogue());
    OpenHost();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the server values left by the previous case; without it the last case, which sets
        // no limit, would still see the "0" before it.
        SystemManager::Instance()->Release();
        if (c.limit) SystemManager::Instance()->SetValue(TrainPanel::LIMIT_KEY, c.limit);
        Stored().SetString(Define::PP_ChallengeDate, c.completed);
        // Written again for each case, because a successful opening removes these keys and the
        // checks below need them present beforehand.
        Stored().SetFloat(TrainPanel::PP_ScrollPos, 0.5f);
        Stored().SetInt(TrainPanel::PP_ScrollSub, 2);
        Stored().SetFloat(TrainPanel::PP_ScrollSubPos, 0.5f);
        EXPECT_EQ(Train()->TryOpen(), c.opens);
        harness.StepFrames(2);
        EXPECT_EQ(Stored().Has(TrainPanel::PP_ScrollPos), !c.opens);
        EXPECT_EQ(Stored().Has(TrainPanel::PP_ScrollSub), !c.opens);
        EXPECT_EQ(Stored().Has(TrainPanel::PP_ScrollSubPos), !c.opens);
        EXPECT_EQ(BoxText(), c.opens ? "" : Lang::getString("train_limit"));
        // The box has to be gone before the next round, or its text would be read as that case's
        // result.
        MessagePanel::CloseAll();
        harness.StepFrame();
    }
}

TEST_F(TrainTest, TheObligationsBoxStartsTheChallengeFromItsButton) {
    SetCatalogue(FullCatalogue());
    SystemManager::Instance()->SetValue(TrainPanel::LIMIT_KEY, "1");
    OpenHost();
    EXPECT_FALSE(Train()->TryOpen());
    harness.StepFrames(2);
    EXPECT_EQ(TextOf(InBox("Panel_Message/Button_Enter/Text")), "開始！");
    ASSERT_TRUE(input.Tap(InBox("Panel_Message/Button_Enter")->Path()));
    EXPECT_TRUE(TheRoom().IsChallenge());
    // A challenge consists of three games, in contrast to the single index a choice from the list
    // puts in the room.
    EXPECT_EQ(TheRoom().GameIndexs().size(), 3u);
    EXPECT_TRUE(WaitForScene(Define::SCENE_GAME_INTRO));
}

TEST_F(TrainTest, ALanguageChangeRenamesTheListedGamesFromTheStringTable) {
    SetCatalogue(FullCatalogue());
    OpenHost();
    ASSERT_TRUE(Lang::Instance()->LoadAsset("English"));
    Train()->RenameCaptions();
    // The map is keyed by game index while the string keys count from 1, so game 3 reads
    // "game_name_4".
    EXPECT_EQ(TextOf(Train()->trainCaptionTexts[3].Get()), Lang::getString("game_name_4"));
    // Pins the text itself, so the comparison above cannot pass merely because both sides lack the
    // entry.
    EXPECT_EQ(Lang::getString("game_name_4"), "Egg Catcher");
}

} // namespace
} // namespace traintest
