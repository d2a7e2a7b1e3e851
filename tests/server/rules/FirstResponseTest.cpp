// Every game's history record, as the app writes it, scored by the shipped catalogue's
// "first_response" rule: a question counts right only when its first response was right, as on
// the app's result page.
#include "Catalogue.h"
#include "RunHistory.h"
#include "RunScorer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace train::testing {
namespace {

std::string ShippedCatalogue() {
    return (std::filesystem::path(__FILE__).parent_path() / ".." / ".." / ".." / "server" / "catalogue").string();
}

/// A record with the controller's closing fields (game fields do not change the judgement).
Json Saved(int count, bool success, Json fields = Json::object()) {
    fields["reaction_ms"] = 900;
    fields["average_ms"] = 900;
    fields["count"] = count;
    fields["success"] = success;
    return fields;
}

struct GameShape {
    int index;
    FirstResponse rule;
    Json rightAtOnce; ///< a question answered right at its first response
    Json wrongFirst;  ///< a question whose first response was wrong, as the game saves it
};

// Games that keep a question open until it is right save it once, when right, with "count" the
// number of responses; the others save a wrong response at once ("success" false, "count" 0).
// Game index 3 carries both the falling-egg game and its stepwise variant, which keeps a row
// open. Game index 19 clears "success" when the question had a wrong try.
std::vector<GameShape> Shapes() {
    const auto count = FirstResponse::Count;
    const auto success = FirstResponse::Success;
    std::vector<GameShape> shapes = {
        {0, count, Saved(1, true), Saved(2, true)},
        {1, success, Saved(1, true, {{"level_value", 2}}), Saved(0, false, {{"level_value", 2}})},
        {2, count, Saved(1, true, {{"wrong", ""}}), Saved(3, true, {{"wrong", "BS"}})},
        {3, count, Saved(1, true, {{"type", "S"}}), Saved(3, true, {{"type", "D"}, {"reaction", "LLR"}})},
        {10, count, Saved(1, true), Saved(4, true)},
        {13, count, Saved(1, true), Saved(2, true)},
        {14, success, Saved(1, true, {{"remember_ms", 2100}, {"param_1", "1a,2c"}}),
         Saved(0, false, {{"remember_ms", 1800}, {"param_1", "3b"}})},
        {19, success, Saved(1, true), Saved(0, false)},
        {20, count, Saved(1, true), Saved(2, true)},
        {21, count, Saved(1, true), Saved(5, true)},
        {22, success, Saved(1, true, {{"param_1", "一般"}}), Saved(0, false, {{"param_1", "一般"}})},
    };
    for (int index : {4, 5, 6, 7, 8, 9, 11, 12, 15, 16, 17, 18, 23, 24, 25})
        shapes.push_back({index, success, Saved(1, true), Saved(0, false)});
    return shapes;
}

std::vector<HistoryRecord> Read(const Json& history) {
    auto records = ReadHistory(DumpJson({{"history", history}}), 100);
    EXPECT_TRUE(records) << DumpJson(history);
    return records ? *records : std::vector<HistoryRecord>{};
}

TEST(FirstResponse, EveryGamesRecordIsJudgedByItsFirstResponse) {
    const Catalogue catalogue = Catalogue::Load(ShippedCatalogue());
    ASSERT_EQ(catalogue.AllGames().size(), 26u);
    std::set<int> covered;
    for (const GameShape& shape : Shapes()) {
        SCOPED_TRACE("game index " + std::to_string(shape.index));
        covered.insert(shape.index);
        const CatalogueGame* game = catalogue.Game(shape.index);
        ASSERT_TRUE(game);
        EXPECT_EQ(game->firstResponse, shape.rule) << "the catalogue names the rule its records need";
        const Json forced = Saved(-1, false);
        const std::vector<HistoryRecord> records = Read(Json::array({shape.rightAtOnce, shape.wrongFirst, forced}));
        const RunScore score = RunScorer::Score(records, 900, false, {}, game->firstResponse);
        EXPECT_EQ(score.judged, 2);
        EXPECT_EQ(score.right, 1) << "the result page counts one right and one wrong";
        EXPECT_EQ(score.score, 5);
        // A game that keeps the question open: "success" alone would count the wrong try right.
        if (shape.rule == FirstResponse::Count) {
            EXPECT_EQ(RunScorer::Score(records, 900, false, {}, FirstResponse::Success).right, 2);
        }
    }
    EXPECT_EQ(covered.size(), 26u) << "every game's record shape is in the table";
}

TEST(FirstResponse, TheCatalogueRuleIsReadAndLeftOutOfTheUpdate) {
    const Catalogue catalogue = Catalogue::Load(ShippedCatalogue());
    EXPECT_TRUE(catalogue.Warnings().empty());
    for (const Json& game : catalogue.Games(Language::English)) EXPECT_FALSE(game.contains("first_response"));
    HistoryRecord rightLater;
    rightLater.success = true;
    rightLater.count = 2;
    EXPECT_FALSE(RunScorer::RightAtFirst(rightLater, FirstResponse::Count));
    EXPECT_TRUE(RunScorer::RightAtFirst(rightLater, FirstResponse::Success));
}

} // namespace
} // namespace train::testing
