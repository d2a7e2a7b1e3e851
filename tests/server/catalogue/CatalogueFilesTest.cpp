// Runs tools/check_catalogue.py on the shipped catalogue, and on copies with one real fault each,
// so that both the content and the checker that guards it stay honest.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

// The root is taken as the parent of the assets folder that the build passes in. The macro must
// not end in a slash, because parent_path would then return the assets folder itself.
fs::path SourceDir() { return fs::path(TRAIN_SOURCE_ASSETS).parent_path(); }

fs::path CatalogueDir() { return SourceDir() / "server" / "catalogue"; }

struct CheckResult {
    // Keeps -1 when the checker did not exit normally, which matches neither the 0 nor the 1 that
    // the tests expect.
    int exitCode = -1;
    std::string output;
};

// Runs the script through the shell with both output streams sent to outputFile, then reads that
// file back once the process has ended. The paths stand in single quotes, so they may hold spaces
// but not a single quote.
CheckResult RunChecker(const fs::path& catalogue, const fs::path& outputFile) {
    const std::string command = "python3 '" + (SourceDir() / "tools" / "check_catalogue.py").string() + "' '" +
                                catalogue.string() + "' > '" + outputFile.string() + "' 2>&1";
    CheckResult result;
    const int status = std::system(command.c_str());
    // The value from std::system is a wait status, not an exit code, so it has to be unpacked. A
    // shell that cannot find python3 exits with 127, which fails both kinds of test.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(outputFile);
    std::stringstream text;
    text << in.rdbuf();
    result.output = text.str();
    return result;
}

Json ReadJson(const fs::path& path) {
    std::ifstream in(path);
    return Json::parse(in);
}

// The temporary stream is destroyed at the end of the statement, which flushes and closes the file
// before the checker opens it.
void WriteJson(const fs::path& path, const Json& value) { std::ofstream(path) << value.dump(2); }

// Looks a game up by its "index" field, not by its place in the array. The result refers into the
// array, so edits write through, and it is invalid once elements are added or removed. A missing
// game throws, so a fault that was not injected ends the test.
Json& Game(Json& games, int index) {
    for (Json& game : games) {
        if (game["index"] == index) return game;
    }
    throw std::runtime_error("no game " + std::to_string(index));
}

Json& ExtraData(Json& extras, int index) {
    for (Json& entry : extras) {
        if (entry["index"] == index) return entry["data"];
    }
    throw std::runtime_error("no extra data for " + std::to_string(index));
}

// A scratch copy of the catalogue, removed again at the end of the test.
class CatalogueCopy {
public:
    // The process id and the case name keep tests that run in parallel apart. Leftovers under the
    // same name are removed first, because fs::copy reports an error on files that already exist.
    explicit CatalogueCopy(const std::string& name)
        : dir_(fs::temp_directory_path() / ("catalogue-" + std::to_string(getpid()) + "-" + name)) {
        fs::remove_all(dir_);
        fs::copy(CatalogueDir(), dir_, fs::copy_options::recursive);
    }
    // The error_code overloads keep a failed removal from throwing out of the destructor.
    ~CatalogueCopy() {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
        fs::remove(Output(), ignored);
    }
    const fs::path& Dir() const { return dir_; }
    // Lies beside the copied folder and not in it, so the checker's own output does not become
    // part of the catalogue it reads.
    fs::path Output() const { return dir_.string() + ".out"; }

    void Edit(const std::string& file, const std::function<void(Json&)>& change) {
        Json value = ReadJson(dir_ / file);
        change(value);
        WriteJson(dir_ / file, value);
    }

private:
    fs::path dir_;
};

TEST(CatalogueFiles, ShippedCatalogueHasNoProblems) {
    CatalogueCopy copy("shipped"); // only for a scratch output path
    const CheckResult result = RunChecker(CatalogueDir(), copy.Output());
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("26 games, no problems"), std::string::npos) << result.output;
}

struct FaultCase {
    const char* name;
    std::function<void(CatalogueCopy&)> inject;
    const char* expected; // part of the checker's message
};

class CatalogueFault : public testing::TestWithParam<FaultCase> {};

TEST_P(CatalogueFault, IsReportedAndFailsTheCheck) {
    const FaultCase& fault = GetParam();
    CatalogueCopy copy(fault.name);
    fault.inject(copy);
    const CheckResult result = RunChecker(copy.Dir(), copy.Output());
    // Python also exits with 1 on an uncaught exception, so the exit code alone does not prove
    // that the fault was recognised. The expected message does.
    EXPECT_EQ(result.exitCode, 1) << result.output;
    EXPECT_NE(result.output.find(fault.expected), std::string::npos) << result.output;
}

const FaultCase FAULTS[] = {
    {"missing_game", [](CatalogueCopy& c) { c.Edit("games.json", [](Json& g) { g.erase(g.begin() + 5); }); },
     "game index 5 is missing"},
    {"unparsable_level", [](CatalogueCopy& c) { c.Edit("games.json", [](Json& g) { Game(g, 1)["level"] = "10;8"; }); },
     "is neither"},
    {"window_rule_on_count_game",
     [](CatalogueCopy& c) { c.Edit("games.json", [](Json& g) { Game(g, 5)["level"] = "3,2"; }); }, "reads one number"},
    {"span_window_beyond_block",
     [](CatalogueCopy& c) { c.Edit("games.json", [](Json& g) { Game(g, 24)["level"] = "6,3"; }); }, "never filled"},
    {"untimed_game_without_end",
     [](CatalogueCopy& c) { c.Edit("games.json", [](Json& g) { Game(g, 0)["second"] = 0; }); }, "would never end"},
    {"caption_without_english",
     [](CatalogueCopy& c) { c.Edit("games.json", [](Json& g) { Game(g, 3)["caption"].erase("en"); }); },
     "missing the en text"},
    {"caption_unlike_string_table",
     [](CatalogueCopy& c) { c.Edit("games.json", [](Json& g) { Game(g, 0)["caption"]["en"] = "Arrow Swipes"; }); },
     "differs from game_name_1"},
    {"too_few_colours", [](CatalogueCopy& c) { c.Edit("games.json", [](Json& g) { Game(g, 1)["color"].erase(4); }); },
     "ignores fewer than 5"},
    {"egg_lanes_missing_for_a_level",
     [](CatalogueCopy& c) {
         c.Edit("games.json", [](Json& g) {
             Json& basket = Game(g, 3)["extra"]["basket"];
             basket.erase(basket.size() - 1);
         });
     },
     "extra.basket needs"},
    {"flanker_block_without_valid_order",
     [](CatalogueCopy& c) {
         // Both languages get the same numbers, each under its own name for the round, so the
         // block does not differ between them.
         c.Edit("games.json", [](Json& g) {
             Json& level = Game(g, 22)["extra"]["level"];
             level["zh-TW"]["第一關"] = Json::array({9, 0, 1});
             level["en"]["Round 1"] = Json::array({9, 0, 1});
         });
     },
     "no order without three equal types"},
    {"picture_not_shipped", [](CatalogueCopy& c) { fs::remove(c.Dir() / "files" / "game3_shape_5.png"); },
     "is not in files/"},
    {"one_word_list_stalls_word_game",
     [](CatalogueCopy& c) {
         c.Edit("game_extras.json", [](Json& e) { ExtraData(e, 16)[1][0][1] = Json::array({"sad"}); });
     },
     "stalls the game"},
    {"association_word_under_two_keys",
     [](CatalogueCopy& c) { c.Edit("game_extras.json", [](Json& e) { ExtraData(e, 20)["學校"].push_back("醫生"); }); },
     "belongs to"},
    {"idiom_group_too_small",
     [](CatalogueCopy& c) {
         // The two idioms share 心 and 意. The second therefore offers the first just 三 and 二 as
         // other characters, and the first offers the second just 一.
         c.Edit("game_extras.json", [](Json& e) {
             ExtraData(e, 21)[2] = Json{{"一心一意", "心思專一。"}, {"三心二意", "心意不專一。"}};
         });
     },
     "too few other characters"},
    {"repeated_system_key", [](CatalogueCopy& c) { c.Edit("systems.json", [](Json& s) { s.push_back(s[0]); }); },
     "twice"},
};

// The case name becomes the end of the test name, so it must be unique and made of letters, digits
// and underscores. It also names the scratch folder.
INSTANTIATE_TEST_SUITE_P(CatalogueFiles, CatalogueFault, testing::ValuesIn(FAULTS),
                         [](const testing::TestParamInfo<FaultCase>& info) { return info.param.name; });

} // namespace
