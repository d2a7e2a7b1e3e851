// Screenshots of a Game 1 run in its states, written to <build>/screenshots/game/ for a person to
// open, with the checks a person would make first: the arrow is centred and drawn in its colour.
#include "app/games/support/GameFixture.h"

#include "Scripts/Game/Game_1.h"
#include "testing/Screenshot.h"
#include "gfx/Texture.h"

#include <cmath>
#include <filesystem>
#include <string>

namespace gametest {
namespace {

class GameScreensTest : public GameTest {
protected:
    static std::filesystem::path Dir() { return std::filesystem::path(TRAIN_BIN_DIR) / ".." / "screenshots" / "game"; }
    void Save(const std::string& name) {
        EXPECT_TRUE(engine::SaveScreenshot(harness.GetEngine(), Dir() / (name + ".png"))) << name;
    }
    static bool Near(engine::Color a, engine::Color b) {
        return std::fabs(a.r - b.r) < 0.03f && std::fabs(a.g - b.g) < 0.03f && std::fabs(a.b - b.b) < 0.03f;
    }
};

TEST_F(GameScreensTest, ARunInItsStates) {
    Game* game = OpenRun(Record(0, 60, GameData::STATUS_SCORED));
    ASSERT_NE(game, nullptr);
    auto* g1 = dynamic_cast<Game_1*>(game->currentGame);
    ASSERT_NE(g1, nullptr);
    harness.StepSeconds(7.5);

    // Mid-exam: the arrow sits at the centre of its card, in the question's colour.
    auto frame = engine::CaptureFrame(harness.GetEngine());
    ASSERT_NE(frame, nullptr);
    engine::Node* arrow = g1->directionImages[g1->currentDirection].Get();
    const engine::Vec2 centre = arrow->WorldRect().Center();
    EXPECT_NEAR(centre.x, 540, 1);
    EXPECT_TRUE(Near(frame->GetPixel(int(centre.x), 1920 - int(centre.y)), g1->colors[g1->currentColor]));
    Save("game1_exam");

    auto wrongWay = Game_1::Direction(g1->currentDirection);
    if (g1->currentColor == 0) wrongWay = Game_1::Opposite(wrongWay);
    g1->Answer(wrongWay);
    harness.StepSeconds(0.1);
    Save("wrong_flash");
    harness.StepSeconds(1.2);

    game->StartExam();
    harness.StepSeconds(1.3);
    Save("countdown");
    harness.StepSeconds(2);

    game->ShowPractiseTitle();
    game->ShowProcess(false, false);
    harness.StepSeconds(0.5);
    Save("practice");
    game->StopPractise();
    harness.StepSeconds(0.6);
    Save("practice_finished");
    game->StartExam();
    harness.StepSeconds(3.2);
    game->ShowProcess(true, false);
    game->StartCountDown();
    harness.StepUntil([&] { return game->IsRunEnded(); }, 64 * 70);
    harness.StepSeconds(0.7);
    Save("gameover");
    harness.StepSeconds(1.5);
    Save("result_scored");
}

TEST_F(GameScreensTest, TheNormalResultPage) {
    GameData data = Record(0, 0);
    data.caption = "Arrow Swipe (practice)";
    Game* game = OpenRun(data);
    ASSERT_NE(game, nullptr);
    game->rightCount = 7;
    game->wrongCount = 3;
    game->GameOver();
    harness.StepSeconds(0.7);
    Save("gameover_early");
    harness.StepSeconds(1.5);
    // The layout of what the result page fills in later: the percent bar and the buttons.
    for (const char* path : {"Panel_Result/Panel_Result_1/Image_Percent/Image_Bar", "Panel_Result/Button_Again",
                             "Panel_Result/Button_Train"})
        Element(path)->SetActive(true);
    Save("result");
}

} // namespace
} // namespace gametest
