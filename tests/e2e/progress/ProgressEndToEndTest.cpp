// Progress over time against the reference server: a user's runs over several fake days are
// drawn on the progress page (opened from the analysis tab) exactly as uploaded, the home tab
// shows the daily-challenge streaks, and the menu's export writes one CSV row per uploaded
// question with the run's and the record's fields, and the whole history as JSON.
#include "app/support/LabelChecks.h"
#include "Scripts/Components/LineChart.h"
#include "Scripts/Components/StreakLabel.h"
#include "Scripts/ProgressPanel.h"
#include "Scripts/Utils/Lang.h"
#include "Scripts/Utils/ResultsExport.h"
#include "Language/LanguageService.h"
#include "testing/Screenshot.h"
#include "ui/Text.h"
#include "e2e/support/SignedInAppTest.h"
#include "server/support/TestServer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace {

using train::testing::HttpsClient;
using train::testing::TestServer;
using Json = train::Json;

constexpr int64_t DAY = 86400;

/// `right` right and `wrong` wrong answers of `ms` each at level `level`.
Json Answers(int right, int wrong, int ms, int level = 0) {
    Json history = Json::array();
    for (int i = 0; i < right + wrong; ++i)
        history.push_back({{"level", level},
                           {"level_value", 3},
                           {"type", "S"},
                           {"question", "U" + std::to_string(i)},
                           {"reaction", i < right ? "U" : "D"},
                           {"index", i},
                           {"reaction_ms", ms + i},
                           {"average_ms", ms},
                           {"count", i < right ? 1 : 0},
                           {"success", i < right}});
    return history;
}

struct Uploaded {
    int game;
    int mode;
    int64_t time;
    int64_t score;
    Json history;
};

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> Cells(const std::string& line) {
    std::vector<std::string> cells;
    std::string cell;
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') cell += line[++i];
        else if (c == '"') quoted = !quoted;
        else if (c == ',' && !quoted) cells.push_back(std::exchange(cell, {}));
        else cell += c;
    }
    cells.push_back(cell);
    return cells;
}

class ProgressEndToEndTest : public e2etest::SignedInAppTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.Started()) << server.Started().Error();
        SignedInAppTest::SetUp();
    }

    void Upload(int game, const Json& history, int mode = 0) {
        const Json body = {
            {"mode", mode}, {"game_index", game}, {"game_time", 60}, {"second", 60.5}, {"history", history}};
        const auto answer = client.PostJson("/statistic/create", body, bearer);
        ASSERT_EQ(train::testing::ErrCode(answer), 0) << answer.body;
        uploaded.push_back({game, mode, server.Now(), answer.json["score"].get<int64_t>(), history});
    }

    /// The app started afresh in `language` with the user signed in, on the home screen.
    void StartApp(const std::string& language) {
        StartSignedIn(server.RestPort(), server.WsPort(), server.CaFile(), "progress_amy", bearer, language);
    }

    /// Opens the progress page from the analysis tab and waits for the chosen game's runs.
    ProgressPanel* OpenProgress(const std::string& analyzeShot = {}) {
        screens.Tap(Define::SCENE_MAIN, "Panel/Panel_Bottom/Button_Analyze");
        screens.ConfirmBoxes();
        if (!analyzeShot.empty()) Shoot(analyzeShot);
        screens.Tap(Define::SCENE_MAIN, "Panel/Panel_Analyze/Panel_Progress/Button_Progress");
        ProgressPanel* page = nullptr;
        screens.Wait([&] {
            page = harness.Scenes().FindFirst<ProgressPanel>(true);
            return page && !page->IsLoading() && page->Runs().size() > 0;
        });
        harness.StepFrames(5);
        return page;
    }

    void Shoot(const std::string& name) {
        harness.StepSeconds(0.5);
        const auto file = std::filesystem::path(TRAIN_BIN_DIR) / "screenshots" / "progress" / (name + ".png");
        EXPECT_TRUE(engine::SaveScreenshot(harness.GetEngine(), file, 540, 960));
    }

    /// The runs of `game` as the chart should place them: (days before the server's now, score).
    std::vector<engine::Vec2> Expected(int game, int periodDays) const {
        std::vector<engine::Vec2> points;
        for (const auto& run : uploaded) {
            const float days = float(double(run.time - server.Now()) / double(DAY));
            if (run.game == game && (periodDays == 0 || days >= -float(periodDays)))
                points.push_back({days, float(run.score)});
        }
        return points;
    }

    TestServer server;
    HttpsClient client = server.Client();
    std::string bearer;
    std::vector<Uploaded> uploaded;
};

TEST_F(ProgressEndToEndTest, RunsOverDaysAreChartedAndExportedAsUploaded) {
    bearer = train::testing::RegisterUser(client, "progress_amy");
    ASSERT_FALSE(bearer.empty());
    server.Advance(10 * 3600);
    Upload(0, Answers(10, 0, 1000));
    server.Advance(3 * DAY);
    Upload(0, Answers(6, 4, 1000));
    server.Advance(7 * DAY);
    Upload(0, Answers(10, 0, 500)); // the best
    server.Advance(30 * DAY);
    Upload(0, Answers(9, 1, 800, 1));
    server.Advance(DAY);
    Upload(1, Answers(7, 3, 900)); // game 1: a single run
    for (int day = 0; day < 2; ++day) {
        server.Advance(3 * DAY / (day == 0 ? 1 : 3));
        for (int game : {0, 1, 0}) Upload(game, Answers(8, 2, 700), 1); // the daily challenge
    }
    server.Advance(2 * 3600);

    StartApp("Chinese");
    auto* streak = harness.Scenes().FindFirst<StreakLabel>(true);
    ASSERT_TRUE(streak);
    ASSERT_TRUE(screens.Wait([streak] { return streak->IsShown(); }));
    EXPECT_EQ(streak->Current(), 2);
    EXPECT_EQ(streak->Longest(), 2);
    Shoot("home_streak_Chinese");

    ProgressPanel* page = OpenProgress("analyze_progress_Chinese");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->GameIndex(), 0) << "the newest run's game";
    const struct {
        ProgressPanel::Period period;
        int days;
    } periods[] = {
        {ProgressPanel::Period::Days30, 30}, {ProgressPanel::Period::Days90, 90}, {ProgressPanel::Period::All, 0}};
    for (const auto& p : periods) {
        SCOPED_TRACE(p.days);
        page->ChoosePeriod(p.period);
        const auto& series = page->ScoreChart()->GetSeries();
        const std::vector<engine::Vec2> expected = Expected(0, p.days);
        ASSERT_EQ(series.size(), 1u);
        ASSERT_EQ(series[0].points.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_NEAR(series[0].points[i].x, expected[i].x, 0.001) << i;
            EXPECT_EQ(series[0].points[i].y, expected[i].y) << i;
        }
        ASSERT_TRUE(page->ScoreChart()->Highlight());
        const engine::Vec2 best = series[0].points[std::size_t(page->ScoreChart()->Highlight()->second)];
        for (const auto& point : expected) EXPECT_LE(point.y, best.y) << "the best is marked";
        EXPECT_EQ(page->ScoreChart()->References().size(), 1u) << "the age band's median";
    }
    EXPECT_FALSE(page->SkillChart()->GetSeries().empty()) << "the skills' weeks";
    Shoot("progress_Chinese");

    page->ChooseGame(1);
    ASSERT_TRUE(screens.Wait([page] { return !page->IsLoading(); }));
    harness.StepFrames(3);
    EXPECT_EQ(page->Runs().size(), 3u);
    page->ChoosePeriod(ProgressPanel::Period::Days30);
    page->ChooseGame(2); // a game never played
    ASSERT_TRUE(screens.Wait([page] { return !page->IsLoading(); }));
    harness.StepFrames(3);
    EXPECT_TRUE(page->ScoreChart()->GetSeries().empty());
    auto* empty = screens.Get<engine::Text>(Define::SCENE_PROGRESS, "Panel/Image_Score/Chart/Text_Empty");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->GetNode()->ActiveSelf());
    EXPECT_NE(empty->text.find("還沒有"), std::string::npos) << empty->text;
    Shoot("progress_empty_Chinese");

    input.PressBack();
    harness.StepFrames(5);
    EXPECT_FALSE(harness.Scenes().IsLoaded(Define::SCENE_PROGRESS)) << "the back key closes the page";

    // The export, from the menu.
    screens.Tap(Define::SCENE_MAIN, "Panel/Panel_Bottom/Button_Menu");
    screens.Tap(Define::SCENE_MAIN, "Panel/Panel_Menu/Panel_Menu/Scroll View/Viewport/Content/Button_Export");
    const std::string box = screens.NextBox(30);
    EXPECT_NE(box.find("Documents/training-results-"), std::string::npos) << box;
    const auto files = fakes.device->SharedFiles();
    ASSERT_EQ(files.size(), 2u) << box;
    EXPECT_EQ(files[0].mimeType, "text/csv");
    const std::vector<std::string> lines = Lines(files[0].bytes);
    std::size_t questions = 0;
    for (const auto& run : uploaded) questions += run.history.size();
    ASSERT_EQ(lines.size(), questions + 1) << "a header, then one row per uploaded question";
    EXPECT_NE(box.find(std::to_string(questions)), std::string::npos) << box;
    const std::vector<std::string> header = Cells(lines[0]);
    const std::vector<std::string> columns{"game_index",  "game",        "run_id", "run_time", "mode",     "score",
                                           "level",       "level_value", "type",   "question", "reaction", "index",
                                           "reaction_ms", "average_ms",  "count",  "success"};
    EXPECT_EQ(header, columns);
    // Rows come newest run first, each run's questions in order.
    std::size_t row = 1;
    for (auto run = uploaded.rbegin(); run != uploaded.rend(); ++run) {
        for (const auto& record : run->history) {
            ASSERT_LT(row, lines.size());
            const std::vector<std::string> cells = Cells(lines[row++]);
            ASSERT_EQ(cells.size(), columns.size()) << lines[row - 1];
            EXPECT_EQ(cells[0], std::to_string(run->game));
            EXPECT_EQ(cells[1], run->game == 0 ? "箭頭" : "順序") << "the game's name";
            EXPECT_EQ(cells[3], ResultsExport::IsoTime(run->time));
            EXPECT_EQ(cells[4], std::to_string(run->mode));
            EXPECT_EQ(cells[5], std::to_string(run->score));
            EXPECT_EQ(cells[6], std::to_string(record["level"].get<int>()));
            EXPECT_EQ(cells[9], record["question"].get<std::string>());
            EXPECT_EQ(cells[12], std::to_string(record["reaction_ms"].get<int>()));
            EXPECT_EQ(cells[15], record["success"].get<bool>() ? "true" : "false");
        }
    }
    EXPECT_EQ(files[1].mimeType, "application/json");
    const Json json = Json::parse(files[1].bytes);
    EXPECT_EQ(json["account"], "progress_amy");
    EXPECT_EQ(json["runs"].size(), uploaded.size());
    screens.ConfirmBox();

    StartApp("English");
    page = OpenProgress();
    ASSERT_TRUE(page);
    page->ChoosePeriod(ProgressPanel::Period::All);
    Shoot("progress_English");
    apptest::ExpectShownLabelsLocalized(screens.InScene(Define::SCENE_PROGRESS, ""));
}

} // namespace
