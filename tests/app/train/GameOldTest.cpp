// The older games screen: the catalogue's status-9 games in their groups, a choice opens its
// introduction, the back key closes the screen over an unchanged home.
#include "TrainFixture.h"

#include "Scripts/GameOldPanel.h"
#include "Scripts/Utils/ActionManager.h"
#include "testing/Screenshot.h"

#include <filesystem>

namespace traintest {
namespace {

class GameOldTest : public TrainTest {
protected:
    // Record() turns an empty caption into a default such as "遊戲 11", so game 10's caption has to
    // be cleared in gameDataDict after SetCatalogue has stored the record.
    void OpenOld() {
        SetCatalogue({
            Record(0, 0, 0, "箭頭滑一滑"), Record(1, 0, 0, "色字不符(進階版)", GameData::STATUS_OLD),
            Record(3, 0, 0, "接雞蛋", GameData::STATUS_OLD), Record(24, 1, 0, "亮燈順序", GameData::STATUS_OLD),
            Record(8, 7, 0, "沒有的組", GameData::STATUS_OLD), // no such group
            Record(10, 2, 0, "", GameData::STATUS_OLD),        // its caption is cleared below
        });
        SystemManager::Instance()->gameDataDict[10].caption.clear();
        OpenHost();
        ASSERT_TRUE(Challenge()->PlayOldButton()->ActiveSelf());
        // Counted with the host already up and before the tap, so handlers the host holds are in
        // the baseline and the later +1 belongs to the older games screen.
        stackBefore = ActionManager::Instance()->BackHandlerCount();
        input.Tap(engine::InputDriver::CenterOf(Challenge()->PlayOldButton()));
        ASSERT_TRUE(harness.StepUntil([&] { return Old() != nullptr; }, 60));
        harness.StepSeconds(0.5);
    }
    GameOldPanel* Old() { return harness.Scenes().FindFirst<GameOldPanel>(true); }

    std::size_t stackBefore = 0;
};

TEST_F(GameOldTest, ListsTheOlderGamesInTheirGroupsAndAChoiceOpensItsIntroduction) {
    OpenOld();
    GameOldPanel* old = Old();
    // Of the five STATUS_OLD records, 8 drops out for its group 7 and 10 for its missing caption;
    // game 0 has status 0.
    EXPECT_EQ(old->ListedGames(), (std::vector<int>{1, 3, 24}));
    // GroupContainer counts groups from 1 while a record's groupIndex starts at 0: games 1 and 3
    // (group 0) are in container 1, game 24 (group 1) in container 2.
    engine::Node* first = old->GroupContainer(1);
    ASSERT_EQ(first->ChildCount(), 2u);
    EXPECT_EQ(TextOf(first->Child(0)->Find("Text")), "色字不符\n(進階版)");
    EXPECT_EQ(old->GroupContainer(2)->ChildCount(), 1u);
    // The container sits two levels below the node that is switched off for an empty group, hence
    // the two Parent() steps.
    EXPECT_FALSE(old->GroupContainer(3)->Parent()->Parent()->ActiveSelf()) << "an empty group stays hidden";
    const auto dir = std::filesystem::path(TRAIN_BIN_DIR) / ".." / "screenshots" / "train";
    EXPECT_TRUE(engine::SaveScreenshot(harness.GetEngine(), dir / "game_old.png", 540, 960));

    // Both games in this group have sort 0 and stand in index order, so the second button is game
    // 3.
    input.Tap(engine::InputDriver::CenterOf(first->Child(1)));
    ASSERT_TRUE(WaitForScene(Define::SCENE_GAME_INTRO));
    EXPECT_EQ(TheRoom().GameIndexs(), (std::vector<int>{3}));
}

TEST_F(GameOldTest, TheBackKeyClosesTheScreenAndLeavesTheHomeAsItWas) {
    OpenOld();
    EXPECT_EQ(ActionManager::Instance()->BackHandlerCount(), stackBefore + 1);
    ActionManager::Instance()->Back();
    ASSERT_TRUE(harness.StepUntil([&] { return !harness.Scenes().IsLoaded(Define::SCENE_GAME_OLD); }, 60));
    EXPECT_EQ(ActionManager::Instance()->BackHandlerCount(), stackBefore);
    EXPECT_TRUE(Train() && Challenge()->PlayOldButton()->ActiveSelf());
    EXPECT_TRUE(TheRoom().GameIndexs().empty());
}

} // namespace
} // namespace traintest
