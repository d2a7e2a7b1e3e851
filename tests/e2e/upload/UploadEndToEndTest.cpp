// A Game 1 exam against the real reference server: the history is uploaded and the result page
// shows the server's answer; with the server stopped the upload fails and stays in the outbox,
// and after the server and the app start again the outbox delivers it exactly once.
#include "app/support/AppTestSupport.h"
#include "app/games/support/GameFixture.h"
#include "Scripts/Game/Game_1.h"
#include "Scripts/Game/ResultPage.h"
#include "Scripts/MessagePanel.h"
#include "Scripts/Network/Restful.h"
#include "Scripts/Network/UploadOutbox.h"
#include "engine/net/TlsSettings.h"
#include "engine/platform/Settings.h"
#include "engine/platform/SqliteSettings.h"
#include "server/support/ServerProcess.h"

#include <chrono>
#include <thread>

namespace {

using train::testing::HttpsClient;
using train::testing::ServerProcess;
using train::testing::TempFolder;

class UploadEndToEndTest : public gametest::GameTest {
  protected:
    void SetUp() override {
        GameTest::SetUp();
        engine::HttpClient::SetTransport(nullptr);  // uploads go to the real server here
    }
    void TearDown() override {
        WaitForWorkers();
        UploadOutbox::ResetForTests();
        MessagePanel::ResetForTests();
        GameTest::TearDown();
        engine::Settings::SetCurrent(nullptr);
        engine::TlsSettings::SetCaFile({});
    }

    /// The app as it starts: fresh managers, the stored settings read back from their file,
    /// the server's address and the stored sign-in.
    void StartApp(const ServerProcess& server) {
        WaitForWorkers();
        SingletonBase::ResetAllForTests();
        UploadOutbox::ResetForTests();
        MessagePanel::ResetForTests();
        engine::Settings::SetCurrent(nullptr);
        std::string error;
        std::shared_ptr<engine::Settings> settings = engine::SqliteSettings::Open(settingsFile, &error);
        ASSERT_TRUE(settings) << error;
        engine::Settings::SetCurrent(settings);
        engine::TlsSettings::SetCaFile(server.caFile);
        Define::RESTFUL_URL = "https://localhost:" + std::to_string(server.restPort) + "/";
        Restful::Instance()->SetAuthorization(token);
    }

    void WaitForWorkers() { apptest::WaitForRequestWorkers(4000); }

    bool StepUntilAnswered(const std::function<bool()>& done, int maxFrames = 4000) {
        return apptest::StepUntilAnswered(harness, done, maxFrames);
    }

    /// Plays a 5-second Game 1 exam with right swipes until its clock runs out.
    void PlayExam() {
        Game* game = OpenRun(gametest::Record(0, 5, GameData::STATUS_SCORED));
        ASSERT_TRUE(game);
        auto* g1 = dynamic_cast<Game_1*>(game->currentGame);
        ASSERT_TRUE(g1);
        for (int i = 0; i < 6 && !game->IsRunEnded(); ++i) {
            harness.StepSeconds(0.3);
            auto d = Game_1::Direction(g1->currentDirection);
            if (g1->currentColor != 0) d = Game_1::Opposite(d);
            const engine::Vec2 delta = d == Game_1::gDefine::Up     ? engine::Vec2{0, 300}
                                       : d == Game_1::gDefine::Down ? engine::Vec2{0, -300}
                                       : d == Game_1::gDefine::Left ? engine::Vec2{-300, 0}
                                                                    : engine::Vec2{300, 0};
            const engine::Vec2 from{540, 900};
            QueueTouch(engine::InputSystem::TouchEvent::Down, from, Now());
            harness.StepFrame();
            QueueTouch(engine::InputSystem::TouchEvent::Move, from + delta * 0.5f, Now());
            harness.StepFrame();
            QueueTouch(engine::InputSystem::TouchEvent::Up, from + delta, Now());
            harness.StepFrame();
        }
        ASSERT_TRUE(harness.StepUntil([&] { return game->IsRunEnded(); }, 64 * 10));
    }

    int StoredRuns(const ServerProcess& server) {
        HttpsClient client(server.caFile, server.restPort);
        auto answer = client.PostJson("/statistic/total", {{"game_index", 0}}, token);
        return answer.json.is_object() && answer.json.contains("total") ? answer.json["total"].get<int>()
                                                                        : -1;
    }

    ResultPage* Page() const {
        return Game::self ? Game::self->GetNode()->GetComponent<ResultPage>() : nullptr;
    }
    std::string PageText(const std::string& path) const {
        auto* t = Element("Panel_Result/Scroll View/Viewport/Content/Panel_Result_2/" + path)
                      ->GetComponent<engine::Text>();
        return t ? t->text : "<no text>";
    }

    TempFolder serverData;
    TempFolder appData;
    std::filesystem::path settingsFile = std::filesystem::path(appData.Path()) / "settings.db";
    std::string token;
};

TEST_F(UploadEndToEndTest, TheResultPageShowsTheServersAnswerAndAFailedUploadIsDeliveredOnceLater) {
    {
        ServerProcess server(serverData.Path());
        ASSERT_GT(server.restPort, 0) << server.Text();
        HttpsClient client(server.caFile, server.restPort);
        token = train::testing::RegisterUser(client, "results_e2e");
        ASSERT_FALSE(token.empty());
        StartApp(server);

        PlayExam();
        ASSERT_TRUE(StepUntilAnswered(
            [&] { return Page() && Page()->Values().size() == 1 && Page()->ButtonsShown(); }));
        const ResultValue value = Page()->Values()[0];
        EXPECT_GT(value.currentScore, 0);
        EXPECT_EQ(value.bestScore, value.currentScore); // the first run is the best
        EXPECT_EQ(PageText("Panel_Score_1/Text"), std::to_string(value.currentScore));
        EXPECT_EQ(PageText("Panel_Score_2/Text"), std::to_string(value.bestScore));
        EXPECT_TRUE(UploadOutbox::Entries().empty());
        EXPECT_EQ(StoredRuns(server), 1);

        server.Stop();
        PlayExam();
        ASSERT_TRUE(StepUntilAnswered([] { return MessagePanel::QueueCount() > 0; }));
        EXPECT_EQ(UploadOutbox::Entries().size(), 1u);
        ASSERT_TRUE(harness.StepUntil([&] { return Shown("Panel_Result"); }, 64 * 10));
        harness.StepSeconds(ResultPage::FALLBACK_SECONDS + 0.5);
        EXPECT_TRUE(Page()->ButtonsShown());
        EXPECT_TRUE(Page()->Values().empty());
    }

    ServerProcess server(serverData.Path());
    ASSERT_GT(server.restPort, 0) << server.Text();
    StartApp(server);
    ASSERT_EQ(UploadOutbox::Entries().size(), 1u); // kept across the restart
    // The start-up's first accepted request (the catalogue) sends what waits.
    Restful::Instance()->RequestAsync("update", {{"version", ""}, {"data_versions", {"", "", ""}}},
                                      [](engine::JsonValue) {});
    ASSERT_TRUE(StepUntilAnswered([] { return UploadOutbox::Entries().empty(); }));
    UploadOutbox::Deliver();
    WaitForWorkers();
    harness.StepFrames(5);
    EXPECT_EQ(StoredRuns(server), 2);
}

} // namespace
