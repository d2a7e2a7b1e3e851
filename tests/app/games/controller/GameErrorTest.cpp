// An error during a run: the run stops with one crash message, nothing is uploaded, and the
// message's confirmation leaves for the home screen.
#include "app/games/support/GameFixture.h"

#include "app/games/support/PractiseProbe.h"
#include "Scripts/MessagePanel.h"
#include "Scripts/Network/UploadOutbox.h"
#include "Scripts/Utils/CrashReports.h"
#include "Scripts/Utils/Utils.h"
#include "testing/InputDriver.h"

#include <chrono>
#include <stdexcept>
#include <thread>

/// A broken part of the mini-game: it throws in every frame.
class ThrowingPart : public engine::Component {
    ENGINE_COMPONENT(ThrowingPart)
public:
    void Update() override {
        // Counted before the throw, so the test can tell that the engine keeps updating the part
        // even though no update completes.
        ++updates;
        throw std::runtime_error("broken mini-game");
    }
    int updates = 0;
};

ENGINE_REGISTER_COMPONENT(ThrowingPart)

namespace gametest {
namespace {

class GameErrorTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        // Any request without a reply of its own gets this successful answer, so an upload made by
        // mistake would succeed quietly and show up in the recorded requests.
        http->SetDefault(engine::FakeHttpReply::Status(200, R"({"score":0,"best_score":0,"pr_percent":-1})"));
        engine::HttpClient::SetTransport(http);
        Define::RESTFUL_URL = "https://api.test/";
        ASSERT_TRUE(Utils::Instance());
    }
    void TearDown() override {
        // Requests may still be under way when a test ends. Waiting up to 200 x 5 ms, about one
        // second, lets them finish before the transport is taken away; the limit keeps a stuck
        // request from hanging the suite.
        for (int i = 0; i < 200 && Restful::Instance() && Restful::Instance()->PendingCount() > 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        engine::HttpClient::SetTransport(nullptr);
        GameTest::TearDown();
    }
    // Gives null when the message scene is not loaded, has no root or lacks the path, so a test
    // can assert on the result before using it.
    engine::Node* InMessage(const char* path) {
        engine::Scene* scene = harness.Scenes().GetScene("Message");
        return scene && scene->Root() ? scene->Root()->FindOrNull(path) : nullptr;
    }

    // Shared with the HTTP client, so the test can still read the recorded requests after handing
    // the transport over.
    std::shared_ptr<engine::FakeHttpTransport> http = std::make_shared<engine::FakeHttpTransport>();
};

TEST_F(GameErrorTest, AnErrorInTheMiniGameStopsTheRunWithOneMessageAndUploadsNothing) {
    GameData data = Record(0, 10);
    data.index = PROBE_INDEX;
    Game* game = OpenRun(data);
    ASSERT_NE(game, nullptr);
    auto* probe = dynamic_cast<PractiseProbe*>(game->currentGame);
    ASSERT_NE(probe, nullptr);
    game->StartExam();
    // Four seconds outlast the three-second countdown, and most of the 10-second exam is still
    // left when the error begins.
    harness.StepSeconds(4);
    ASSERT_FALSE(game->IsRunEnded());
    const int timeLeft = game->gameTime;

    auto* part = probe->GetNode()->AddComponent<ThrowingPart>();
    harness.StepSeconds(3); // an error in every frame
    // The part goes on throwing after the run has ended. This makes the single queued message
    // below meaningful: many errors occurred, but one box was shown.
    EXPECT_GT(part->updates, 10);
    EXPECT_TRUE(game->IsRunEnded());
    EXPECT_FALSE(probe->Enabled());
    // A running clock would have lost about three seconds here. One second is allowed for a tick
    // just before the first error.
    EXPECT_GE(game->gameTime, timeLeft - 1); // the clock stopped
    EXPECT_EQ(MessagePanel::QueueCount(), 1u);
    // The run ended through the error path, without the game-over call that the mini-game gets
    // when its clock runs out.
    EXPECT_EQ(probe->gameOvers, 0);

    engine::Node* button = InMessage("Panel_Message/Button_Enter");
    ASSERT_NE(button, nullptr);
    engine::Text* text = InMessage("Panel_Message/Text_Content")->GetComponent<engine::Text>();
    EXPECT_EQ(text->text, Lang::getString("crash"));
    engine::InputDriver(harness).Tap(engine::InputDriver::CenterOf(button));
    const int updatesAtConfirmation = part->updates;
    harness.StepSeconds(0.25); // the run's screen fades out, its broken part still throwing
    EXPECT_GT(part->updates, updatesAtConfirmation);
    EXPECT_EQ(MessagePanel::QueueCount(), 0u); // those errors queue no more boxes
    EXPECT_TRUE(harness.StepUntil([this] { return harness.Scenes().ActiveSceneName() == Define::SCENE_MAIN; }, 200));
    EXPECT_EQ(Utils::Instance()->currentSceneName, Define::SCENE_MAIN);
    // Leaving after a crash also empties the room's list of games, so home does not find the
    // broken game still queued.
    EXPECT_TRUE(UserInfo::Instance()->Room().GameIndexs().empty());

    // The crash report is sent in the background, so the recorded requests are read after the
    // queue has drained or about a second has passed.
    for (int i = 0; i < 200 && Restful::Instance()->PendingCount() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(http->RequestsTo(Define::API_Statistic_Create).empty());
    // At least one report is required, not exactly one, since the part threw many times. The first
    // must carry the exception's text.
    const auto reports = http->RequestsTo(Define::API_Crash);
    ASSERT_GE(reports.size(), 1u);
    EXPECT_NE(reports[0].body.find("broken mini-game"), std::string::npos) << reports[0].body;
}

} // namespace
} // namespace gametest
