#include "TrainStore.h"
#include "server/support/TestServer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace train::testing {
namespace {

constexpr int USERS = 6;
constexpr int GAMES = 3;
constexpr int ROUNDS = 10;
constexpr int BLOCK_GAME = 2; ///< its runs have a block part too
const char* const BANDS[] = {"30-44", "45-64"};
const char* const MOVED_BAND = "65-74";

/// One writer process: its own store on the database, runs of every user and game submitted
/// from two threads at once (so they batch), users and games in its own order (the second
/// process goes the other way round), each run once without a key and once with a key the other
/// process sends too. The second process also moves user 0 to another band half-way. Writes one
/// line per keyed run's answer to `answersFile`; returns the exit status (0: every run answered).
int WriterProcess(const std::string& url, int which, const std::vector<int64_t>& users,
                  const std::string& answersFile) {
    auto opened = TrainStore::Open(url, 4);
    if (!opened) return 3;
    TrainStore& store = **opened;
    std::vector<RunRecord> runs;
    for (int round = 0; round < ROUNDS; ++round) {
        for (int u = 0; u < USERS; ++u) {
            const int user = which == 0 ? u : USERS - 1 - u;
            for (int g = 0; g < GAMES; ++g) {
                const int game = 1 + (which == 0 ? g : GAMES - 1 - g);
                for (bool keyed : {false, true}) {
                    RunRecord run;
                    run.userId = users[user];
                    run.gameIndex = game;
                    run.uploadJson = "{\"round\":" + std::to_string(round) + "}";
                    run.band = which == 1 && user == 0 && round >= ROUNDS / 2 ? MOVED_BAND : BANDS[user % 2];
                    if (keyed) run.idempotencyKey = "k-" + std::to_string(game) + "-" + std::to_string(round);
                    // Scores 100 to 101.9: inside every band's fence, so each best counts as it is.
                    const double score = 100 + ((round * 7 + user * 3 + game + which) % 20) / 10.0;
                    run.parts.push_back({"", score});
                    if (game == BLOCK_GAME) run.parts.push_back({"blockA", score - 50});
                    runs.push_back(std::move(run));
                }
            }
        }
    }
    std::mutex mutex;
    std::ostringstream answers;
    int failures = 0;
    auto submit = [&](size_t from) {
        for (size_t i = from; i < runs.size(); i += 2) {
            if (which == 1 && i == runs.size() / 2 && !store.UpdateProfile(users[0], 1955, 2, MOVED_BAND, 3000)) {
                std::lock_guard<std::mutex> lock(mutex);
                ++failures;
            }
            store.SubmitRun(runs[i], [&, i](TrainStore::RunOutcome outcome) {
                std::lock_guard<std::mutex> lock(mutex);
                if (!outcome || outcome->empty()) {
                    ++failures;
                    return;
                }
                const RunRecord& run = runs[i];
                if (run.idempotencyKey.empty()) return;
                answers << run.userId << ' ' << run.idempotencyKey << ' ' << (*outcome)[0].score << ' '
                        << (*outcome)[0].best << ' ' << (*outcome)[0].plays << '\n';
            });
        }
    };
    std::thread other(submit, 1);
    submit(0);
    other.join();
    store.WaitForRuns();
    std::ofstream(answersFile) << answers.str();
    return failures == 0 ? 0 : 1;
}

std::map<std::string, std::string> ReadAnswers(const std::string& file) {
    std::map<std::string, std::string> answers;
    std::ifstream in(file);
    std::string user, key, rest;
    while (in >> user >> key && std::getline(in, rest)) answers[user + " " + key] = rest;
    return answers;
}

int64_t Count(SqlSession& db, const std::string& sql, std::initializer_list<SqlValue> params = {}) {
    auto rows = db.Run(sql, params);
    EXPECT_TRUE(rows) << rows.Error();
    return rows && !rows->rows.empty() ? rows->rows[0].Int(0) : -1;
}

TEST(PostgresWriters, TwoProcessesWritingTheSameUsersAndGamesNeitherDeadlockNorLoseNorDoubleARun) {
    PostgresSchema schema;
    if (!schema.Configured()) GTEST_SKIP() << "TRAIN_TEST_PG is not set: no PostgreSQL to test against";
    ASSERT_FALSE(schema.Url().empty()) << schema.Error();
    TempFolder folder;
    std::vector<int64_t> users;
    {
        auto store = TrainStore::Open(schema.Url(), 2);
        ASSERT_TRUE(store) << store.Error();
        for (int u = 0; u < USERS; ++u) {
            auto id = (*store)->CreateUser("writer" + std::to_string(u), "hash", UserProfile{1, 1980, 3}, 1000);
            ASSERT_TRUE(id && *id);
            users.push_back(**id);
        }
    } // no thread of this process runs while it forks

    std::vector<pid_t> children;
    for (int which = 0; which < 2; ++which) {
        const std::string base = folder.Path() + "/writer" + std::to_string(which);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Warnings (a deadlock, a conflict retried) go to a file the test reads.
            int log = open((base + ".log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (log >= 0) dup2(log, STDERR_FILENO);
            _exit(WriterProcess(schema.Url(), which, users, base + ".answers"));
        }
        children.push_back(pid);
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a writer failed a run (status " << status << ")";
    }
    for (int which = 0; which < 2; ++which) {
        std::ifstream log(folder.Path() + "/writer" + std::to_string(which) + ".log");
        const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
        EXPECT_EQ(text.find("deadlock"), std::string::npos) << text;
        EXPECT_EQ(text.find("PostgreSQL"), std::string::npos) << "no statement failed or was retried:\n" << text;
    }
    // A key sent by both processes was stored once, and both were answered with its outcome.
    auto first = ReadAnswers(folder.Path() + "/writer0.answers");
    auto second = ReadAnswers(folder.Path() + "/writer1.answers");
    EXPECT_EQ(first.size(), static_cast<size_t>(USERS * GAMES * ROUNDS));
    EXPECT_EQ(first, second);

    auto database = SqlDatabase::Open(schema.Url(), 1);
    ASSERT_TRUE(database) << database.Error();
    auto session = (*database)->Acquire(SqlDatabase::Access::Read);
    ASSERT_TRUE(session);
    SqlSession& db = **session;
    auto store = TrainStore::Open(schema.Url(), 2);
    ASSERT_TRUE(store);
    // Each process's runs without a key, and each key once.
    const int64_t runsEach = 2 * ROUNDS + ROUNDS;
    std::map<int, std::vector<double>> bestByGame;
    for (int u = 0; u < USERS; ++u) {
        for (int game = 1; game <= GAMES; ++game) {
            SCOPED_TRACE("user " + std::to_string(u) + " game " + std::to_string(game));
            EXPECT_EQ(
                Count(db, "SELECT COUNT(*) FROM runs WHERE user_id = ? AND game_index = ?", {users[u], int64_t{game}}),
                runsEach);
            EXPECT_EQ(*(*store)->PlayCount(users[u], game), runsEach);
            auto best = db.Run("SELECT b.best, (SELECT MAX(score) FROM runs r WHERE r.user_id = b.user_id AND "
                               "r.game_index = b.game_index) FROM bests b WHERE user_id = ? AND game_index = ? AND "
                               "block = ''",
                               {users[u], int64_t{game}});
            ASSERT_TRUE(best && best->rows.size() == 1);
            EXPECT_DOUBLE_EQ(best->rows[0].Double(0), best->rows[0].Double(1)) << "the best is the best stored run";
            bestByGame[game].push_back(best->rows[0].Double(0));
        }
        EXPECT_EQ(Count(db, "SELECT plays FROM bests WHERE user_id = ? AND game_index = ? AND block = 'blockA'",
                        {users[u], int64_t{BLOCK_GAME}}),
                  runsEach);
    }
    // Ranks follow the bests: 1 + the users with a strictly higher one.
    for (int u = 0; u < USERS; ++u) {
        auto ranks = (*store)->Ranks(users[u]);
        ASSERT_TRUE(ranks);
        ASSERT_EQ(ranks->size(), static_cast<size_t>(GAMES));
        for (const auto& rank : *ranks) {
            const auto& bests = bestByGame[rank.gameIndex];
            const int64_t higher = std::count_if(bests.begin(), bests.end(), [&](double b) { return b > bests[u]; });
            EXPECT_EQ(rank.rank, higher + 1) << "user " << u << " game " << rank.gameIndex;
        }
    }
    // Every band's sums (over its slots) are what its users' bests add to it, user 0's move included.
    auto bands = db.Run("SELECT s.game_index, s.block, s.band, s.users, s.total, s.total_sq, COUNT(b.user_id), "
                        "COALESCE(SUM(b.band_value), 0), COALESCE(SUM(b.band_value * b.band_value), 0) "
                        "FROM (SELECT game_index, block, band, SUM(users) AS users, SUM(total) AS total, "
                        "SUM(total_sq) AS total_sq FROM band_stats GROUP BY game_index, block, band) s "
                        "LEFT JOIN bests b ON b.game_index = s.game_index AND b.block = s.block "
                        "AND b.band = s.band GROUP BY s.game_index, s.block, s.band, s.users, s.total, s.total_sq",
                        {});
    ASSERT_TRUE(bands) << bands.Error();
    int64_t counted = 0;
    for (const auto& row : bands->rows) {
        SCOPED_TRACE(row.Text(0) + " " + row.Text(1) + " " + row.Text(2));
        EXPECT_EQ(row.Int(3), row.Int(6));
        EXPECT_NEAR(row.Double(4), row.Double(7), 1e-6);
        EXPECT_NEAR(row.Double(5), row.Double(8), 1e-3);
        counted += row.Int(3);
    }
    EXPECT_EQ(counted, USERS * (GAMES + 1)) << "each user counted once per game and block";
    EXPECT_GT(Count(db, "SELECT COUNT(DISTINCT slot) FROM band_stats"), 1) << "batches add to slots of their own";
}

} // namespace
} // namespace train::testing
