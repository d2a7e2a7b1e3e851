#include "Credentials.h"
#include "TrainStore.h"
#include "server/support/TestServer.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

namespace train::testing {
namespace {

/// The same tests on SQLite and, when TRAIN_TEST_PG names one, on PostgreSQL (each test in a
/// schema of its own, so parallel runs do not meet).
class Store : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        if (GetParam() == "sqlite") {
            target_ = folder_.Path() + "/store.db";
        } else {
            if (!schema_.Configured()) GTEST_SKIP() << "TRAIN_TEST_PG is not set: no PostgreSQL to test against";
            ASSERT_FALSE(schema_.Url().empty()) << schema_.Error();
            target_ = schema_.Url();
        }
        auto opened = TrainStore::Open(target_, 4);
        ASSERT_TRUE(opened) << opened.Error();
        store_ = std::move(*opened);
    }
    void TearDown() override { store_.reset(); }

    int64_t NewUser(const std::string& account, int birthYear = 1986) {
        auto id = store_->CreateUser(account, "hash-of-" + account, UserProfile{1, birthYear, 3}, 1000);
        EXPECT_TRUE(id && *id) << (id ? "taken" : id.Error());
        return id && *id ? **id : 0;
    }
    std::vector<PartOutcome> Record(int64_t user, int game, double score, const std::string& band,
                                    std::vector<ScoredPart> blocks = {},
                                    std::optional<ScoreDistribution> prior = std::nullopt) {
        RunRecord run;
        run.userId = user;
        run.gameIndex = game;
        run.uploadJson = "[{\"success\":true}]";
        run.band = band;
        run.parts.push_back({"", score, prior});
        for (auto& block : blocks) run.parts.push_back(block);
        run.now = 2000;
        auto outcome = store_->RecordRun(run);
        EXPECT_TRUE(outcome) << outcome.Error();
        return outcome ? *outcome : std::vector<PartOutcome>{};
    }

    TempFolder folder_;
    PostgresSchema schema_;
    std::string target_;
    std::unique_ptr<TrainStore> store_;
};

TEST_P(Store, AccountsAreUniqueAndTextIsStoredAsGiven) {
    const std::string tricky = "o'neil\"; DROP TABLE users; --";
    int64_t id = NewUser(tricky);
    auto again = store_->CreateUser(tricky, "other", UserProfile{}, 1);
    ASSERT_TRUE(again);
    EXPECT_FALSE(*again) << "taken";
    auto found = store_->FindAccount(tricky);
    ASSERT_TRUE(found && *found);
    EXPECT_EQ((*found)->userId, id);
    EXPECT_EQ((*found)->passwordHash, "hash-of-" + tricky);
    auto missing = store_->FindAccount("o'neil");
    ASSERT_TRUE(missing);
    EXPECT_FALSE(*missing);
}

TEST_P(Store, LoginsExpireAndEndOneByOneOrAllButOne) {
    int64_t user = NewUser("logins");
    auto first = store_->CreateLogin(user, "access-1", "refresh-1", 100, 200);
    auto second = store_->CreateLogin(user, "access-2", "refresh-2", 100, 500);
    ASSERT_TRUE(first && second);
    auto found = store_->FindLogin("access-1", 150);
    ASSERT_TRUE(found && *found);
    EXPECT_EQ((*found)->userId, user);
    EXPECT_EQ((*found)->profile.birthYear, 1986);
    EXPECT_FALSE(*store_->FindLogin("access-1", 200)) << "expired at 200";
    ASSERT_TRUE(store_->ExtendLogin(*first, 900));
    EXPECT_TRUE(*store_->FindLogin("access-1", 800));
    EXPECT_TRUE(*store_->LoginHasRefresh(*first, "refresh-1"));
    EXPECT_FALSE(*store_->LoginHasRefresh(*first, "refresh-2"));

    // Each change is seen by a lookup of a token that was just found (and may be kept).
    auto third = store_->CreateLogin(user, "access-3", "refresh-3", 100, 900);
    EXPECT_TRUE(*store_->FindLogin("access-2", 150));
    ASSERT_TRUE(store_->DeleteLogin(*second));
    EXPECT_FALSE(*store_->FindLogin("access-2", 150));
    auto others = store_->OtherLogins(user, *third);
    ASSERT_TRUE(others);
    EXPECT_EQ(*others, std::vector<int64_t>{*first});
    EXPECT_TRUE(*store_->FindLogin("access-1", 150));
    ASSERT_TRUE(store_->SetPassword(user, "new-hash", *third));
    EXPECT_FALSE(*store_->FindLogin("access-1", 150));
    EXPECT_TRUE(*store_->FindLogin("access-3", 150));
    EXPECT_EQ((*store_->FindAccount("logins"))->passwordHash, "new-hash");
    ASSERT_TRUE(store_->UpdateProfile(user, 1990, 3, "30-44", 400));
    auto updated = store_->FindLogin("access-3", 150);
    ASSERT_TRUE(updated && *updated);
    EXPECT_EQ((*updated)->profile.birthYear, 1990);
    EXPECT_EQ((*updated)->infoConfirmedAt, 400);
    ASSERT_TRUE(store_->DeleteUser(user));
    EXPECT_FALSE(*store_->FindLogin("access-3", 150));
}

TEST_P(Store, DevicesAreBoundPerUser) {
    int64_t a = NewUser("device_a");
    int64_t b = NewUser("device_b");
    ASSERT_TRUE(store_->RecordDevice(a, "phone'--", 1, "Android 14", "1.0", 10));
    ASSERT_TRUE(store_->RecordDevice(a, "phone'--", 1, "Android 15", "1.1", 20)) << "a second enter updates";
    EXPECT_TRUE(*store_->HasDevice(a, "phone'--"));
    EXPECT_FALSE(*store_->HasDevice(b, "phone'--"));
    EXPECT_FALSE(*store_->HasDevice(a, "phone"));
}

TEST_P(Store, RunsKeepTheBestThePlaysAndTheBandAggregate) {
    int64_t a = NewUser("runner_a");
    int64_t b = NewUser("runner_b");
    auto first = Record(a, 3, 100, "30-44");
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].best, 100);
    EXPECT_EQ(first[0].plays, 1);
    EXPECT_EQ(first[0].band.users, 1);

    Record(a, 3, 80, "30-44");
    auto improved = Record(a, 3, 150, "30-44");
    EXPECT_EQ(improved[0].best, 150);
    EXPECT_EQ(improved[0].plays, 3);
    EXPECT_EQ(improved[0].band.users, 1) << "one user, counted once";
    EXPECT_DOUBLE_EQ(improved[0].band.total, 150);
    EXPECT_DOUBLE_EQ(improved[0].band.totalSquares, 150.0 * 150.0);

    auto other = Record(b, 3, 50, "30-44", {{"blockA", 20}});
    EXPECT_EQ(other[0].band.users, 2);
    EXPECT_DOUBLE_EQ(other[0].band.total, 200);
    EXPECT_EQ(other[1].block, "blockA");
    EXPECT_EQ(other[1].best, 20);
    EXPECT_EQ(*store_->PlayCount(a, 3), 3);
    EXPECT_EQ(*store_->PlayCount(a, 4), 0);

    auto ranks = store_->Ranks(b);
    ASSERT_TRUE(ranks);
    ASSERT_EQ(ranks->size(), 1u);
    EXPECT_EQ((*ranks)[0].gameIndex, 3);
    EXPECT_EQ((*ranks)[0].rank, 2);
}

TEST_P(Store, ABandChangeMovesTheUsersBestsAndDeletionRemovesThem) {
    int64_t user = NewUser("mover");
    Record(user, 1, 90, "30-44");
    ASSERT_TRUE(store_->UpdateProfile(user, 1950, 2, "65-74", 3000));
    EXPECT_EQ(store_->GetBandStats(1, "", "30-44")->users, 0);
    EXPECT_EQ(store_->GetBandStats(1, "", "65-74")->users, 1);
    EXPECT_DOUBLE_EQ(store_->GetBandStats(1, "", "65-74")->total, 90);

    // A birthday moves the user on: the next run counts in the new band only.
    auto aged = Record(user, 1, 70, "75+");
    EXPECT_EQ(aged[0].best, 90);
    EXPECT_EQ(aged[0].band.users, 1);
    EXPECT_EQ(store_->GetBandStats(1, "", "65-74")->users, 0);

    auto all = store_->WholeRunBandStats();
    ASSERT_TRUE(all);
    EXPECT_EQ((*all)[std::make_pair(1, std::string("75+"))].users, 1);

    ASSERT_TRUE(store_->AddReport(Report{user, "crash", 0, "boom", "trace", 5}));
    ASSERT_TRUE(store_->DeleteUser(user));
    EXPECT_EQ(store_->GetBandStats(1, "", "75+")->users, 0);
    EXPECT_TRUE(store_->Bests(user)->empty());
    EXPECT_TRUE(store_->RecentReports("crash", 5)->empty());
    EXPECT_FALSE(*store_->FindAccount("mover"));
}

TEST_P(Store, OneExtremeBestMovesTheBandFiguresOnlyUpToItsFence) {
    const ScoreDistribution prior{100, 10, 20};
    std::vector<int64_t> steady;
    for (int i = 0; i < 5; ++i) {
        steady.push_back(NewUser("steady" + std::to_string(i)));
        Record(steady.back(), 2, 100, "30-44", {}, prior);
    }
    const BandStats before = *store_->GetBandStats(2, "", "30-44");
    const double fence = NormTable::Fence(NormTable::Blend(prior, before)).second;
    ASSERT_GT(fence, 110);
    ASSERT_LT(fence, 140);

    const int64_t forger = NewUser("forger");
    auto forged = Record(forger, 2, 1e6, "30-44", {}, prior);
    EXPECT_DOUBLE_EQ(forged[0].best, 1e6) << "the best itself is kept";
    EXPECT_EQ(store_->Ranks(forger)->at(0).rank, 1) << "and ranks see it";
    EXPECT_EQ(forged[0].band.users, before.users + 1);
    EXPECT_DOUBLE_EQ(forged[0].band.total - before.total, fence);
    const ScoreDistribution after = NormTable::Blend(prior, forged[0].band);
    EXPECT_LT(after.mean, 102) << "one run moves the band's mean by little";
    EXPECT_LT(after.sd, 12);

    // A best inside the fence counts as it is; playing again without a better best changes nothing.
    auto improved = Record(steady[0], 2, 110, "30-44", {}, prior);
    EXPECT_DOUBLE_EQ(improved[0].band.total - forged[0].band.total, 10);
    auto repeated = Record(forger, 2, 1e6, "30-44", {}, prior);
    EXPECT_DOUBLE_EQ(repeated[0].band.total, improved[0].band.total);

    // Moving and deleting take out what was counted, not the best.
    ASSERT_TRUE(store_->UpdateProfile(forger, 1950, 2, "65-74", 3000));
    EXPECT_DOUBLE_EQ(store_->GetBandStats(2, "", "30-44")->total, before.total + 10);
    EXPECT_DOUBLE_EQ(store_->GetBandStats(2, "", "65-74")->total, fence);
    ASSERT_TRUE(store_->DeleteUser(forger));
    EXPECT_EQ(store_->GetBandStats(2, "", "65-74")->users, 0);
    EXPECT_DOUBLE_EQ(store_->GetBandStats(2, "", "65-74")->total, 0);
}

TEST_P(Store, ReportsKeepTheirTextAndOptionalUser) {
    const std::string text = "'); DELETE FROM reports; -- \\n 中文 🔒";
    ASSERT_TRUE(store_->AddReport(Report{std::nullopt, "log", 7, text, "remark", 10}));
    ASSERT_TRUE(store_->AddReport(Report{std::nullopt, "log", 8, "second", "", 11}));
    auto reports = store_->RecentReports("log", 10);
    ASSERT_TRUE(reports);
    ASSERT_EQ(reports->size(), 2u);
    EXPECT_EQ((*reports)[0].type, 8) << "newest first";
    EXPECT_EQ((*reports)[1].message, text);
    EXPECT_FALSE((*reports)[1].userId.has_value());
}

TEST_P(Store, ConcurrentRunsOfOneUserLoseNoPlay) {
    int64_t user = NewUser("busy");
    constexpr int THREADS = 4, RUNS = 15;
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t]() {
            for (int i = 0; i < RUNS; ++i) {
                RunRecord run;
                run.userId = user;
                run.gameIndex = 5;
                run.uploadJson = "[]";
                run.band = "30-44";
                run.parts.push_back({"", static_cast<double>(t * RUNS + i)});
                if (!store_->RecordRun(run)) ++failures;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(*store_->PlayCount(user, 5), THREADS * RUNS);
    auto stats = store_->GetBandStats(5, "", "30-44");
    EXPECT_EQ(stats->users, 1);
    EXPECT_DOUBLE_EQ(stats->total, THREADS * RUNS - 1) << "the best of all runs";
}

TEST_P(Store, SubmittedRunsAreEachStoredOnceOffTheCallersThread) {
    int64_t user = NewUser("queued");
    constexpr int RUNS = 40;
    std::vector<RunRecord> runs(RUNS);
    std::mutex mutex;
    std::vector<int64_t> plays;
    std::atomic<int> onCallerThread{0};
    const auto caller = std::this_thread::get_id();
    for (int i = 0; i < RUNS; ++i) {
        runs[i].userId = user;
        runs[i].gameIndex = 2;
        runs[i].uploadJson = "[]";
        runs[i].band = "30-44";
        runs[i].parts.push_back({"", static_cast<double>(i)});
        store_->SubmitRun(runs[i], [&, i](TrainStore::RunOutcome outcome) {
            if (std::this_thread::get_id() == caller) ++onCallerThread;
            std::lock_guard<std::mutex> lock(mutex);
            plays.push_back(outcome ? (*outcome)[0].plays : -1);
            EXPECT_TRUE(outcome && (*outcome)[0].best == i) << "runs commit in the order they came";
        });
    }
    store_->WaitForRuns();
    EXPECT_EQ(onCallerThread.load(), 0);
    ASSERT_EQ(plays.size(), static_cast<size_t>(RUNS));
    for (int i = 0; i < RUNS; ++i) EXPECT_EQ(plays[i], i + 1);
    EXPECT_EQ(*store_->PlayCount(user, 2), RUNS);
}

TEST_P(Store, ARunsIdempotencyKeyStoresItOncePerUserAndAnswersTheFirstOutcome) {
    int64_t a = NewUser("keyed_a");
    int64_t b = NewUser("keyed_b");
    auto keyed = [](int64_t user, int game, double score, const char* key) {
        RunRecord run;
        run.userId = user;
        run.gameIndex = game;
        run.uploadJson = "{}";
        run.band = "30-44";
        run.idempotencyKey = key;
        run.parts.push_back({"", score});
        run.parts.push_back({"block", score / 2});
        return run;
    };
    RunRecord first = keyed(a, 3, 40, "k-1");
    auto stored = store_->RecordRun(first);
    ASSERT_TRUE(stored) << stored.Error();
    RunRecord better = keyed(a, 7, 10, "k-2");
    ASSERT_TRUE(store_->RecordRun(better));

    // The same key again, queued together and alone, with another score: the first outcome.
    std::vector<RunRecord> repeats(3, keyed(a, 3, 90, "k-1"));
    std::vector<TrainStore::RunOutcome> answers(repeats.size(), TrainStore::RunOutcome::Failure("none"));
    for (size_t i = 0; i < repeats.size(); ++i)
        store_->SubmitRun(repeats[i], [&answers, i](TrainStore::RunOutcome o) { answers[i] = std::move(o); });
    store_->WaitForRuns();
    for (const auto& answer : answers) {
        ASSERT_TRUE(answer) << answer.Error();
        ASSERT_EQ(answer->size(), 2u);
        for (size_t part = 0; part < 2; ++part) {
            EXPECT_EQ((*answer)[part].block, (*stored)[part].block);
            EXPECT_EQ((*answer)[part].score, (*stored)[part].score);
            EXPECT_EQ((*answer)[part].best, (*stored)[part].best);
            EXPECT_EQ((*answer)[part].plays, 1);
            EXPECT_EQ((*answer)[part].band.users, (*stored)[part].band.users);
            EXPECT_EQ((*answer)[part].band.total, (*stored)[part].band.total);
        }
    }
    EXPECT_EQ(*store_->PlayCount(a, 3), 1);
    EXPECT_EQ(store_->GetBandStats(3, "", "30-44")->total, 40) << "the repeat's score counted nowhere";

    // Another user's key is theirs; a key of another game is refused.
    RunRecord other = keyed(b, 3, 20, "k-1");
    auto theirs = store_->RecordRun(other);
    ASSERT_TRUE(theirs);
    EXPECT_EQ((*theirs)[0].score, 20);
    RunRecord reused = keyed(a, 4, 20, "k-1");
    auto refused = store_->RecordRun(reused);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.Error(), TrainStore::KEY_REUSED);
    EXPECT_EQ(*store_->PlayCount(a, 4), 0);
    // Runs without a key never meet.
    EXPECT_EQ(Record(a, 5, 1, "30-44")[0].plays, 1);
    EXPECT_EQ(Record(a, 5, 1, "30-44")[0].plays, 2);
}

INSTANTIATE_TEST_SUITE_P(Backends, Store, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

TEST(StoreSchema, ADatabaseMadeBeforeRunKeysGainsTheirColumnsAndKeepsItsRuns) {
    TempFolder folder;
    const std::string file = folder.Path() + "/old.db";
    {
        auto database = SqlDatabase::Open(file, 1);
        ASSERT_TRUE(database) << database.Error();
        auto session = (*database)->Acquire(SqlDatabase::Access::Write);
        ASSERT_TRUE(session);
        for (const char* sql :
             {"CREATE TABLE runs (id INTEGER PRIMARY KEY, user_id BIGINT NOT NULL, game_index INTEGER NOT NULL,"
              " mode INTEGER NOT NULL, game_time INTEGER NOT NULL, seconds DOUBLE PRECISION NOT NULL,"
              " score DOUBLE PRECISION NOT NULL, upload TEXT NOT NULL, created_at BIGINT NOT NULL)",
              "INSERT INTO runs (user_id, game_index, mode, game_time, seconds, score, upload, created_at)"
              " VALUES (1, 2, 0, 60, 60, 10, '{}', 5)"}) {
            ASSERT_TRUE((*session)->Run(sql, {})) << sql;
        }
    }
    for (int open = 0; open < 2; ++open) { // a second start finds the columns there
        auto store = TrainStore::Open(file, 2);
        ASSERT_TRUE(store) << store.Error();
        RunRecord run;
        run.userId = 1;
        run.gameIndex = 2;
        run.uploadJson = "{}";
        run.band = "30-44";
        run.idempotencyKey = "same";
        run.parts.push_back({"", 10});
        ASSERT_TRUE((*store)->RecordRun(run));
        EXPECT_EQ(*(*store)->PlayCount(1, 2), 1);
    }
}

TEST(StoreSchema, APostgresDatabaseMadeBeforeBandSlotsKeepsItsBandsSums) {
    PostgresSchema schema;
    if (!schema.Configured()) GTEST_SKIP() << "TRAIN_TEST_PG is not set: no PostgreSQL to test against";
    ASSERT_FALSE(schema.Url().empty()) << schema.Error();
    {
        auto database = SqlDatabase::Open(schema.Url(), 1);
        ASSERT_TRUE(database) << database.Error();
        auto session = (*database)->Acquire(SqlDatabase::Access::Write);
        ASSERT_TRUE(session);
        for (const char* sql : {"CREATE TABLE band_stats (game_index INTEGER NOT NULL, block TEXT NOT NULL,"
                                " band TEXT NOT NULL, users BIGINT NOT NULL, total DOUBLE PRECISION NOT NULL,"
                                " total_sq DOUBLE PRECISION NOT NULL, PRIMARY KEY (game_index, block, band))",
                                "INSERT INTO band_stats VALUES (2, '', '30-44', 3, 30, 302)"}) {
            ASSERT_TRUE((*session)->Run(sql, {})) << sql;
        }
    }
    for (int open = 0; open < 2; ++open) { // a second start finds the slots there
        auto store = TrainStore::Open(schema.Url(), 2);
        ASSERT_TRUE(store) << store.Error();
        RunRecord run;
        run.userId = 1 + open;
        run.gameIndex = 2;
        run.uploadJson = "{}";
        run.band = "30-44";
        run.parts.push_back({"", 10});
        auto outcome = (*store)->RecordRun(run);
        ASSERT_TRUE(outcome) << outcome.Error();
        // The old row's sums with each new best added, whichever slot it went to.
        const BandStats expected{4 + open, 40.0 + 10 * open, 402.0 + 100 * open};
        for (const BandStats& band : {(*outcome)[0].band, *(*store)->GetBandStats(2, "", "30-44"),
                                      (*(*store)->WholeRunBandStats())[{2, "30-44"}]}) {
            EXPECT_EQ(band.users, expected.users);
            EXPECT_DOUBLE_EQ(band.total, expected.total);
            EXPECT_DOUBLE_EQ(band.totalSquares, expected.totalSquares);
        }
    }
}

} // namespace
} // namespace train::testing
