// Screenshots of both result pages, written to <build>/screenshots/results/ for a person to open.
#include "ResultsFixture.h"

#include "engine/testing/Screenshot.h"

#include <filesystem>

namespace resultstest {
namespace {

class ResultScreensTest : public ResultsTest {
  protected:
    static std::filesystem::path Dir() {
        return std::filesystem::path(TRAIN_BIN_DIR) / ".." / "screenshots" / "results";
    }
    void Save(const std::string& name) {
        EXPECT_TRUE(engine::SaveScreenshot(harness.GetEngine(), Dir() / (name + ".png"))) << name;
    }
};

TEST_F(ResultScreensTest, ANormalPageAndAScoredPageWithStars) {
    fakes.http->Script(UPLOAD, FakeHttpReply::Status(200, R"({"errcode":0})"));
    ASSERT_TRUE(FinishRun(0, 7, 3));
    ASSERT_TRUE(StepUntilAnswered([&] { return Page() && Page()->ButtonsShown(); }));
    harness.StepSeconds(1);
    Save("normal");

    fakes.http->Clear();
    fakes.http->Script(UPLOAD, FakeHttpReply::Status(200, R"({"score":1280,"best_score":1280,"pr_percent":0.66})"));
    WaitForWorkers();
    ASSERT_TRUE(FinishRun(10, 12, 2));
    ASSERT_TRUE(StepUntilAnswered([&] { return Page() && Page()->ButtonsShown(); }));
    harness.StepSeconds(1.5);
    Save("scored");
}

} // namespace
} // namespace resultstest
