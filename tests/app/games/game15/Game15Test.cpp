// Game 15: a whole exam played by tapping candies, with right boards, look-alikes tapped after a
// right candy and at once, ignored timeouts while memorising and while answering, through every
// level change to the clock's end, every record checked field by field; the run ending while a
// board is memorised; the look-alikes each board deals; the moved spots; screenshots.
#include "app/games/support/ExpectRecords.h"
#include "app/games/support/GameFixture.h"
#include "app/games/support/GameShots.h"

#include "Scripts/Game/Game_15.h"
#include "ui/Button.h"
#include "ui/Image.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace gametest {
namespace {

using engine::JsonValue;

constexpr int GAME_INDEX = 14;

std::vector<std::string> Split(const std::string& text) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : text + ",") {
        if (c != ',') {
            part += c;
            continue;
        }
        if (!part.empty()) parts.push_back(part);
        part.clear();
    }
    return parts;
}

class Game15Test : public GameTest {
protected:
    Game_15* Open(const GameData& data) {
        records = 0;
        g = OpenGame<Game_15>(data);
        harness.StepSeconds(0.4); // past the screen's opening and the first candies' fade
        return g;
    }

    engine::Node* Candy(int i) const { return g->candyList[std::size_t(i)].btn.Get(); }
    /// The candy's drawn opacity (its colour and the button's tint).
    float Alpha(int i) const { return Candy(i)->GetComponent<engine::Image>()->DrawColor().a; }
    bool OwnShown(const std::string& path) const { return g->GetNode()->Find(path)->ActiveSelf(); }

    /// Presses Start after `seconds` of memorising and waits until the candies take taps; checks
    /// that every look-alike came in and no candy kept its spot. Returns the memorising time.
    int StartAndWait(double seconds) {
        const std::vector<int> before = g->posIndexs;
        harness.StepSeconds(seconds);
        // Memorising counts from the frame that made the board, one before the first present that
        // shows its fading-in candies (the question's start, settled by now).
        const double shown = Game::self->QuestionStartTime() - FRAME;
        EXPECT_TRUE(g->IsRemembering());
        Tap("Button_Start");
        const int remember = int(std::floor((Now() - shown) * 1000 + 1e-3));
        EXPECT_FALSE(g->IsRemembering());
        EXPECT_EQ(g->rememberTime, remember);
        EXPECT_FALSE(OwnShown("Text_Remember"));
        EXPECT_TRUE(OwnShown("Text_Find"));
        Tap(Candy(0)); // moving candies take no taps
        EXPECT_TRUE(g->reaction.empty());
        EXPECT_TRUE(harness.StepUntil([&] { return g->isStart; }, 2 * 64));
        for (int i = 0; i < g->CandiesInUse(); ++i) {
            SCOPED_TRACE("candy " + std::to_string(i));
            EXPECT_NE(g->posIndexs[std::size_t(i)], before[std::size_t(i)]);
            const engine::Vec3 at = Candy(i)->WorldPosition(),
                               spot = g->positions[std::size_t(g->posIndexs[std::size_t(i)])];
            EXPECT_NEAR(at.x, spot.x, 0.01);
            EXPECT_NEAR(at.y, spot.y, 0.01);
            EXPECT_FLOAT_EQ(Alpha(i), 1.f);
            EXPECT_TRUE(Candy(i)->GetComponent<engine::Button>()->IsInteractable());
        }
        return remember;
    }

    /// Plays one board: 'R' taps the memorised candies (the last first, each tapped twice), 'W'
    /// a memorised candy then a look-alike, 'L' a look-alike at once. A leading 'T' waits past a
    /// time limit while memorising and again before the taps. Returns the record it must leave.
    JsonValue PlayBoard(const std::string& how) {
        Game* game = Game::self;
        const std::size_t saved = game->answerJSONs.size();
        const bool timeouts = how.front() == 'T';
        const char what = how.back();
        harness.StepSeconds(0.35); // the memorised candies fade in
        EXPECT_TRUE(g->IsRemembering());
        EXPECT_TRUE(OwnShown("Text_Remember"));
        EXPECT_FALSE(OwnShown("Text_Find"));
        const int level = g->level, value = g->levelValue, memorised = g->currentCandySize;
        const std::string question = g->question, others = g->otherCandy;
        // Look-alikes stay hidden while the board is memorised.
        for (int i = 0; i < g->CandiesInUse(); ++i) {
            EXPECT_EQ(Alpha(i), i < memorised ? 1.f : 0.f) << i;
            EXPECT_FALSE(Candy(i)->Find(Game_15::FOUND_MARK)->ActiveSelf()) << i;
        }
        const int remember = StartAndWait(timeouts ? 2.5 : 0.2);
        if (timeouts) harness.StepSeconds(2.5);
        EXPECT_EQ(game->answerJSONs.size(), saved);
        const double start = game->QuestionStartTime();
        std::vector<int> taps;
        if (what == 'R')
            for (int i = memorised - 1; i >= 0; --i) taps.push_back(i);
        if (what == 'W') taps = {0, memorised};
        if (what == 'L') taps = {g->CandiesInUse() - 1};
        std::string reaction;
        double end = 0;
        for (std::size_t k = 0; k < taps.size(); ++k) {
            const int i = taps[k];
            reaction += (reaction.empty() ? "" : ",") + Candy(i)->Name();
            end = Tap(Candy(i));
            if (k + 1 < taps.size()) {
                EXPECT_FALSE(Candy(i)->GetComponent<engine::Button>()->IsInteractable());
                EXPECT_TRUE(Candy(i)->Find(Game_15::FOUND_MARK)->ActiveSelf());
                EXPECT_FLOAT_EQ(Alpha(i), 1.f); // its shade stays as it is
                Tap(Candy(i));                  // a tapped candy takes no second tap
                EXPECT_EQ(g->reaction, reaction);
            }
        }
        EXPECT_EQ(game->answerJSONs.size(), saved + 1);
        const int ms = Ms(end - start);
        const bool right = what == 'R';
        return {{"level", level},         {"level_value", value}, {"question", question},
                {"param_1", others},      {"reaction", reaction}, {"remember_ms", remember},
                {"index", records++},     {"reaction_ms", ms},    {"average_ms", ms / int(taps.size())},
                {"count", right ? 1 : 0}, {"success", right}};
    }

    Game_15* g = nullptr;
    int records = 0;
};

/// The look-alikes the board of `memorised` (codes in dealing order) must show at `level`.
std::string LookAlikes(const std::vector<std::string>& memorised, int count) {
    std::string out;
    const int m = int(memorised.size());
    for (int i = m; i < m + count; ++i) {
        std::string code;
        if (i < 2 * m) {
            code = memorised[std::size_t((i - 1) % m)].substr(0, 1) + memorised[std::size_t(i - m)].substr(1);
        } else {
            // The first candy in the other shade of its colour: the letter's other case.
            const char shade = memorised[0][1];
            code = memorised[0].substr(0, 1) + char(std::isupper(shade) ? std::tolower(shade) : std::toupper(shade));
        }
        out += (out.empty() ? "" : ",") + code;
    }
    return out;
}

TEST_F(Game15Test, AnExamClimbsThroughTheLevelsOnFirstTryRightBoardsAndTheClockSavesTheOpenOne) {
    GameData data = CatalogueRecord(GAME_INDEX);
    data.reaction = 2; // a time limit the game must ignore
    ASSERT_NE(Open(data), nullptr);
    ASSERT_EQ(g->levelCondition, 3);
    Game* game = Game::self;
    std::vector<JsonValue> expected;
    // Three first-try right boards per level; the wrong boards in between do not count.
    const std::vector<std::string> boards = {"R", "W", "R",  "TR",      // level 0 -> 1
                                             "L", "R", "TW", "R",  "R", // level 1 -> 2
                                             "R", "L", "R",  "R",       // level 2 -> 3
                                             "R", "W"};                 // level 3: the sizes of 2
    const std::map<int, std::vector<int>> sizes = {{0, {2, 2, 22}}, {1, {2, 3, 23}}, {2, {3, 4, 34}}, {3, {3, 4, 34}}};
    for (std::size_t i = 0; i < boards.size(); ++i) {
        SCOPED_TRACE("board " + std::to_string(i) + " " + boards[i]);
        const std::vector<int>& size = sizes.at(g->level);
        ASSERT_EQ(g->currentCandySize, size[0]);
        ASSERT_EQ(g->currentOtherSize, size[1]);
        EXPECT_EQ(g->levelValue, size[2]);
        EXPECT_EQ(int(g->candyList.size()), size[0] + size[1]);
        expected.push_back(PlayBoard(boards[i]));
    }
    const std::vector<int> levels = {0, 0, 0, 0, 1, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3};
    for (std::size_t i = 0; i < levels.size(); ++i) EXPECT_EQ(expected[i]["level"], levels[i]) << "board " << i;
    // The last board half found when the clock runs out: saved with its reaction time.
    const std::string question = g->question, others = g->otherCandy;
    const int remember = StartAndWait(0.5);
    const double start = game->QuestionStartTime();
    Tap(Candy(0));
    const std::string reaction = Candy(0)->Name();
    harness.StepUntil([&] { return game->IsRunEnded(); }, 64 * 120);
    ASSERT_TRUE(game->IsRunEnded());
    const int ms = int(std::floor((Now() - start) * 1000));
    ASSERT_EQ(game->answerJSONs.size(), expected.size() + 1);
    EXPECT_NEAR(engine::JsonInt(game->answerJSONs.back(), "reaction_ms", -1), ms, 1000 * FRAME + 1);
    const int savedMs = engine::JsonInt(game->answerJSONs.back(), "reaction_ms", -1);
    expected.push_back({{"level", 3},
                        {"level_value", 34},
                        {"question", question},
                        {"param_1", others},
                        {"reaction", reaction},
                        {"remember_ms", remember},
                        {"index", records},
                        {"reaction_ms", savedMs},
                        {"average_ms", savedMs},
                        {"count", -1},
                        {"success", false}});
    ExpectRecords(game->answerJSONs, expected);
}

TEST_F(Game15Test, ABoardStillMemorisedWhenTheClockRunsOutIsSavedWithoutTimes) {
    GameData data = CatalogueRecord(GAME_INDEX);
    data.second = 3;
    ASSERT_NE(Open(data), nullptr);
    const std::string question = g->question, others = g->otherCandy;
    harness.StepUntil([] { return Game::self->IsRunEnded(); }, 64 * 5);
    ASSERT_TRUE(Game::self->IsRunEnded());
    ExpectRecords(Game::self->answerJSONs, {{{"level", 0},
                                             {"level_value", 22},
                                             {"question", question},
                                             {"param_1", others},
                                             {"reaction", ""},
                                             {"remember_ms", 0},
                                             {"index", 0},
                                             {"reaction_ms", 0},
                                             {"average_ms", 0},
                                             {"count", -1},
                                             {"success", false}}});
}

TEST_F(Game15Test, BoardsDealMemorisedCandiesOfDifferentShapesAndColoursAndTheirLookAlikes) {
    ASSERT_NE(Open(CatalogueRecord(GAME_INDEX)), nullptr);
    // Examples for each level: the memorised candies, then the look-alikes they must bring.
    const std::vector<std::vector<std::string>> examples = {
        {"0", "2G,4b", "4G,2b"}, {"1", "2G,4b", "4G,2b,2g"}, {"2", "1R,3o,2B", "2R,1o,3B,1r"}};
    for (const auto& example : examples) {
        const int level = std::stoi(example[0]);
        SCOPED_TRACE("level " + example[0]);
        g->SetLevel(level);
        bool seen = false;
        for (int deal = 0; deal < 40000 && !(seen && deal >= 500); ++deal) {
            g->CreateQuestion();
            const std::vector<std::string> memorised = Split(g->question);
            ASSERT_EQ(int(memorised.size()), g->currentCandySize);
            ASSERT_EQ(g->answerCodeList, memorised);
            ASSERT_EQ(g->otherCandy, LookAlikes(memorised, g->currentOtherSize));
            std::set<char> shapes, colours;
            for (const std::string& code : memorised) {
                ASSERT_EQ(code.size(), 2u);
                ASSERT_TRUE(code[0] >= '1' && code[0] <= '4') << code;
                ASSERT_NE(std::string("GgBbRrOo").find(code[1]), std::string::npos) << code;
                shapes.insert(code[0]);
                colours.insert(char(std::toupper(code[1])));
            }
            ASSERT_EQ(int(shapes.size()), g->currentCandySize);
            ASSERT_EQ(int(colours.size()), g->currentCandySize);
            // Each candy is named by its code, shows its picture and stands at its spot; the codes differ.
            std::vector<std::string> codes = memorised, alike = Split(g->otherCandy);
            codes.insert(codes.end(), alike.begin(), alike.end());
            ASSERT_EQ(std::set<std::string>(codes.begin(), codes.end()).size(), codes.size());
            for (int i = 0; i < g->CandiesInUse(); ++i) {
                const Game_15::CandyInfo& candy = g->candyList[std::size_t(i)];
                ASSERT_EQ(Candy(i)->Name(), codes[std::size_t(i)]);
                ASSERT_EQ(Game_15::CandyCode(candy.spriteIndex, candy.colorIndex), codes[std::size_t(i)]);
                ASSERT_EQ(Candy(i)->GetComponent<engine::Image>()->sprite,
                          g->sprites[std::size_t(candy.spriteIndex)][std::size_t(candy.colorIndex)]);
                ASSERT_NE(g->sprites[std::size_t(candy.spriteIndex)][std::size_t(candy.colorIndex)], nullptr);
                const engine::Vec3 spot = g->positions[std::size_t(g->posIndexs[std::size_t(i)])];
                ASSERT_NEAR(Candy(i)->WorldPosition().x, spot.x, 0.01);
                ASSERT_NEAR(Candy(i)->WorldPosition().y, spot.y, 0.01);
            }
            if (g->question == example[1]) {
                EXPECT_EQ(g->otherCandy, example[2]);
                seen = true;
            }
        }
        EXPECT_TRUE(seen) << example[1] << " was never dealt";
    }
}

TEST_F(Game15Test, MovedSpotsAreDrawnUniformlyAmongTheOrdersInWhichNoCandyKeepsItsSpot) {
    engine::Rng rng(15);
    // (spots, candies moving, orders allowed)
    const std::vector<std::vector<int>> cases = {{4, 4, 9}, {4, 2, 14}, {3, 1, 4}, {2, 2, 1}, {9, 4, 0}, {9, 7, 0}};
    for (const auto& c : cases) {
        const int n = c[0], moving = c[1], allowed = c[2];
        SCOPED_TRACE("spots " + std::to_string(n) + ", moving " + std::to_string(moving));
        std::vector<int> spots = std::vector<int>(std::size_t(n));
        for (int i = 0; i < n; ++i) spots[std::size_t(i)] = (i * 5 + 2) % n; // some order
        if (n == 9) spots = {3, 7, 0, 8, 2, 5, 1, 6, 4};
        const int draws = allowed > 0 ? allowed * 1000 : 3000;
        std::map<std::vector<int>, int> seen;
        for (int d = 0; d < draws; ++d) {
            const std::vector<int> next = Game_15::DrawMovedSpots(rng, spots, moving);
            std::vector<int> sorted = next;
            std::sort(sorted.begin(), sorted.end());
            for (int i = 0; i < n; ++i) ASSERT_EQ(sorted[std::size_t(i)], i);
            for (int i = 0; i < moving; ++i) ASSERT_NE(next[std::size_t(i)], spots[std::size_t(i)]) << i;
            ++seen[next];
        }
        if (allowed == 0) continue; // too many orders to count each
        EXPECT_EQ(int(seen.size()), allowed);
        for (const auto& [order, times] : seen) EXPECT_NEAR(times, 1000, 150);
    }
    // One spot cannot move anywhere: the spots stay as they are.
    EXPECT_EQ(Game_15::DrawMovedSpots(rng, {0}, 1), std::vector<int>{0});
}

TEST_F(Game15Test, Screenshots) {
    for (const std::string language : {"Chinese", "English"}) {
        SCOPED_TRACE(language);
        ScreenLanguage words(language);
        const GameData data = CatalogueRecord(GAME_INDEX, ScreenLanguage::CatalogueLanguage(language));
        ASSERT_NE(Open(data), nullptr);
        SaveShot(harness, "game15", "exam_memorising_" + language);
        StartAndWait(0.5);
        Tap(Candy(0));
        SaveShot(harness, "game15", "exam_finding_" + language);

        ASSERT_NE(Open(data), nullptr);
        for (int i = 0; i < 6; ++i) PlayBoard("R");
        ASSERT_EQ(g->level, 2);
        harness.StepSeconds(0.4);
        SaveShot(harness, "game15", "exam_level2_memorising_" + language);
        StartAndWait(0.5);
        SaveShot(harness, "game15", "exam_level2_finding_" + language);
    }
}

} // namespace
} // namespace gametest
