// The introduction screen on a desktop: the keys line of the first help page, Space or Enter on
// the button that opens the run, the arrows on the pages; none of it on a phone build.
#include "app/train/TrainFixture.h"

#include "Scripts/GameIntro.h"
#include "Scripts/Network/Restful.h"
#include "input/InputSystem.h"
#include "platform/Device.h"
#include "ui/Button.h"
#include "ui/ScrollSnap.h"

#include <chrono>
#include <thread>

namespace traintest {
namespace {

class IntroKeysTest : public TrainTest {
protected:
    void TearDown() override {
        engine::Device::Current().SetDesktop(true);
        TrainTest::TearDown();
    }
    /// Opens the introduction of game `index` after the server counted `total` plays of it.
    void OpenIntro(int index, int total) {
        fakes.http->Clear();
        fakes.http->Script(
            Define::API_Statistic_Total,
            engine::FakeHttpReply::Status(200, R"({"errcode":0,"total":)" + std::to_string(total) + "}"));
        SetCatalogue({Record(index, 0, 1, "測試遊戲")});
        TheRoom().Clear();
        TheRoom().GameIndexs() = {index};
        ASSERT_TRUE(harness.Boot(Define::SCENE_GAME_INTRO));
        harness.StepSeconds(REVEAL_SECONDS);
        for (int i = 0; i < 500 && Restful::Instance()->PendingCount() > 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            harness.StepFrame();
        }
        harness.StepFrames(3);
    }
    void PressKey(engine::Key key) {
        engine::InputSystem::Get()->QueueKey(key);
        harness.StepFrame();
    }
    engine::Node* Element(const std::string& path) { return harness.FindOrNull("Canvas/Panel/" + path); }
    /// The text of help page `page` (0-based); "" when there is no such page.
    std::string PageText(int page) {
        engine::Node* node = Element("Scroll View/Viewport/Content")->Child(std::size_t(page));
        return node ? TextOf(node->Find("Text")) : "";
    }
};

TEST_F(IntroKeysTest, TheFirstHelpPageSaysWhichKeysPlayOnADesktopOnly) {
    const struct {
        int index;
        const char* line;
    } cases[] = {
        {0, "鍵盤：方向鍵代替滑動，空白鍵開始"},
        {3, "鍵盤：左、下、右方向鍵或 1 到 3 選道"},
        {14, "鍵盤：數字鍵 1 到 9，或方向鍵移動、Enter 點選"},
        {21, "鍵盤：數字鍵 1 到 9 選字，方向鍵可到字格與提示，Enter 點選"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        OpenIntro(c.index, 0);
        const std::string first = PageText(0);
        ASSERT_GE(first.size(), std::string(c.line).size());
        EXPECT_EQ(first.substr(first.size() - std::string(c.line).size()), c.line);
        EXPECT_EQ(PageText(1).find("鍵盤"), std::string::npos) << "later pages stay as they are";
    }
    engine::Device::Current().SetDesktop(false);
    OpenIntro(0, 0);
    EXPECT_EQ(PageText(0), GameIntro::HelpText(0, 1));
    EXPECT_EQ(PageText(0).find("鍵盤"), std::string::npos);
}

TEST_F(IntroKeysTest, SpaceOrEnterOpenTheExamOrWhileItIsClosedThePractice) {
    const struct {
        int total;
        engine::Key key;
        GameMode mode;
        const char* button;
    } cases[] = {
        {9, engine::Key::Space, GameMode::Exam, "Panel_Bottom/Button_Start"},
        {0, engine::Key::Return, GameMode::Practise, "Panel_Bottom/Button_Practise"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        Game::mode = c.mode == GameMode::Exam ? GameMode::Practise : GameMode::Exam;
        OpenIntro(3, c.total);
        auto* button = Element(c.button)->GetComponent<engine::Button>();
        PressKey(c.key);
        EXPECT_TRUE(button->FocusMarkShown());
        EXPECT_EQ(Game::mode, c.mode);
        EXPECT_EQ(Utils::Instance()->currentSceneName, Define::SCENE_GAME);
        harness.StepSeconds(2); // the fade to the run ends before the next case boots
    }
    // A phone build leaves the keys alone.
    engine::Device::Current().SetDesktop(false);
    Game::mode = GameMode::Practise;
    OpenIntro(3, 9);
    PressKey(engine::Key::Space);
    harness.StepSeconds(2);
    EXPECT_EQ(Game::mode, GameMode::Practise);
    EXPECT_FALSE(harness.GetEngine().Scenes().IsLoaded(Define::SCENE_GAME));
    EXPECT_FALSE(Element("Panel_Bottom/Button_Start")->GetComponent<engine::Button>()->FocusMarkShown());
}

TEST_F(IntroKeysTest, TheArrowKeysTurnTheHelpPages) {
    OpenIntro(14, 0); // three pages
    auto* snap = Element("Scroll View")->GetComponent<engine::ScrollSnap>();
    for (const auto& [key, page] : {std::pair{engine::Key::Right, 1}, std::pair{engine::Key::Right, 2},
                                    std::pair{engine::Key::Right, 2}, std::pair{engine::Key::Left, 1}}) {
        PressKey(key);
        harness.StepSeconds(0.5);
        EXPECT_EQ(snap->CurrentPage(), page);
    }
}

} // namespace
} // namespace traintest
