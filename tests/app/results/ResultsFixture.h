#pragma once
// Game runs that end on the result page, with every platform service faked: "statistic/create"
// answers come from the fake transport, stored settings live in memory.
#include "app/support/AppTestSupport.h"
#include "app/games/support/GameFixture.h"
#include "Scripts/Client/UserInfo.h"
#include "Scripts/Game/ResultPage.h"
#include "Scripts/MessagePanel.h"
#include "Scripts/Network/Restful.h"
#include "Scripts/Network/UploadOutbox.h"
#include "testing/FakeHttp.h"
#include "testing/FakeServices.h"

#include <chrono>
#include <thread>

namespace resultstest {

using engine::FakeHttpReply;

class ResultsTest : public gametest::GameTest {
protected:
    static constexpr const char* UPLOAD = "statistic/create";

    void SetUp() override {
        GameTest::SetUp();
        // Runs are played signed in; their uploads belong to that account.
        UserInfo::Instance()->SetAccount("player");
        UserInfo::Instance()->SetAccessToken("token");
    }
    void TearDown() override {
        WaitForWorkers();
        GameTest::TearDown();
    }

    void WaitForWorkers() { apptest::WaitForRequestWorkers(); }

    /// Steps frames, giving request workers time between them, until `done` holds (bounded).
    bool StepUntilAnswered(const std::function<bool()>& done, int maxFrames = 3000) {
        return apptest::StepUntilAnswered(harness, done, maxFrames);
    }

    /// Opens a run of the probe game, records `right` right and `wrong` wrong answers and ends it.
    Game* FinishRun(int status, int right, int wrong) {
        Game* game = OpenRun(gametest::Record(gametest::PROBE_INDEX, 0, status));
        if (!game) return nullptr;
        for (int i = 0; i < right; ++i) {
            game->Right(false);
            game->Next(false, false);
        }
        for (int i = 0; i < wrong; ++i) {
            game->Wrong(false);
            game->Next(false, false);
        }
        game->GameOver();
        return game;
    }

    ResultPage* Page() const { return Game::self ? Game::self->GetNode()->GetComponent<ResultPage>() : nullptr; }
    engine::Node* ScoredPage() const { return Element("Panel_Result/Scroll View/Viewport/Content/Panel_Result_2"); }
    int UploadsSent() const { return int(fakes.http->RequestsTo(UPLOAD).size()); }

    engine::FakeServices fakes;
};

} // namespace resultstest
