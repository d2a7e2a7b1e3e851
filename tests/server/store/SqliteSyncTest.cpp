#include "SqliteDatabase.h"
#include "server/support/TestServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace train::testing {
namespace {

/// Counts acknowledgements and lets a test wait for them without hanging when one never comes.
struct Acknowledgements {
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<int> perCommit;
    int failures = 0;

    explicit Acknowledgements(size_t commits) : perCommit(commits, 0) {}
    void Note(size_t commit, const Status& status) {
        std::lock_guard<std::mutex> lock(mutex);
        ++perCommit[commit];
        if (!status) ++failures;
        arrived.notify_all();
    }
    bool WaitForAll(std::chrono::seconds limit) {
        std::unique_lock<std::mutex> lock(mutex);
        return arrived.wait_for(lock, limit, [this]() {
            for (int n : perCommit) {
                if (n == 0) return false;
            }
            return true;
        });
    }
};

std::unique_ptr<SqliteDatabase> OpenWithTable(const std::string& path) {
    auto opened = SqliteDatabase::Open(path, 4);
    EXPECT_TRUE(opened) << opened.Error();
    if (!opened) return nullptr;
    EXPECT_TRUE((*opened)->Execute("CREATE TABLE t (writer INTEGER, n INTEGER)", {}));
    return std::move(*opened);
}

int64_t Rows(SqliteDatabase& db) {
    auto rows = db.Query<int64_t>(SqlDatabase::Access::Read, "SELECT COUNT(*) FROM t", {},
                                  [](const SqlRows& r) { return r.rows.empty() ? int64_t{-1} : r.rows[0].Int(0); });
    return rows ? *rows : -1;
}

// Deferred commits from several threads, mixed with synchronous commits and statements that
// commit on their own: each deferred one is acknowledged exactly once, after its row is there,
// and the synchronous ones return only when done.
TEST(SqliteSync, EveryCommitIsAcknowledgedOnceAfterItIsVisible) {
    TempFolder folder;
    auto db = OpenWithTable(folder.Path() + "/sync.db");
    ASSERT_TRUE(db);
    constexpr int DEFERRING = 4, SYNCHRONOUS = 2, EACH = 40;
    Acknowledgements acks(DEFERRING * EACH);
    std::atomic<int> notVisible{0}, failedWrites{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < DEFERRING; ++w) {
        threads.emplace_back([&, w]() {
            for (int i = 0; i < EACH; ++i) {
                const int64_t n = i;
                Status s = db->InTransaction(SqlDatabase::Access::WriteDeferredSync, [&](SqlSession& session) {
                    return session.Execute("INSERT INTO t (writer, n) VALUES (?, ?)", {int64_t{w}, n});
                });
                if (!s) ++failedWrites;
                const size_t commit = static_cast<size_t>(w * EACH + i);
                db->WhenDurable([&, w, n, commit](Status durable) {
                    auto seen = db->Query<int64_t>(
                        SqlDatabase::Access::Read, "SELECT COUNT(*) FROM t WHERE writer = ? AND n = ?", {int64_t{w}, n},
                        [](const SqlRows& r) { return r.rows.empty() ? 0 : r.rows[0].Int(0); });
                    if (!seen || *seen != 1) ++notVisible;
                    acks.Note(commit, durable);
                });
            }
        });
    }
    for (int w = 0; w < SYNCHRONOUS; ++w) {
        threads.emplace_back([&, w]() {
            for (int i = 0; i < EACH; ++i) {
                const int64_t writer = 100 + w;
                Status s =
                    i % 2 ? db->Execute("INSERT INTO t (writer, n) VALUES (?, ?)", {writer, int64_t{i}})
                          : db->InTransaction([&](SqlSession& session) {
                                return session.Execute("INSERT INTO t (writer, n) VALUES (?, ?)", {writer, int64_t{i}});
                            });
                if (!s) ++failedWrites;
            }
        });
    }
    for (auto& t : threads) t.join();
    ASSERT_TRUE(acks.WaitForAll(std::chrono::seconds(20))) << "a commit was never acknowledged";
    EXPECT_EQ(failedWrites.load(), 0);
    EXPECT_EQ(notVisible.load(), 0);
    EXPECT_EQ(acks.failures, 0);
    for (size_t c = 0; c < acks.perCommit.size(); ++c) EXPECT_EQ(acks.perCommit[c], 1) << "commit " << c;
    EXPECT_EQ(Rows(*db), (DEFERRING + SYNCHRONOUS) * EACH);
    EXPECT_EQ(db->DurableCommits(), db->Commits());
}

// A synchronous commit, in a transaction or by a statement of its own, returns only once it is
// on the disk; a deferred one may return before, and is when its acknowledgement comes.
TEST(SqliteSync, SynchronousCommitsReturnSyncedAndDeferredOnesAreSyncedWhenAcknowledged) {
    TempFolder folder;
    auto db = OpenWithTable(folder.Path() + "/kinds.db");
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->InTransaction([](SqlSession& s) { return s.Execute("INSERT INTO t VALUES (1, 1)", {}); }));
    EXPECT_EQ(db->DurableCommits(), db->Commits()) << "in a transaction";
    const uint64_t before = db->Commits();
    ASSERT_TRUE(db->Execute("INSERT INTO t VALUES (1, 2)", {}));
    EXPECT_GT(db->Commits(), before) << "a statement that commits on its own is a commit to sync";
    EXPECT_EQ(db->DurableCommits(), db->Commits()) << "on its own";
    const uint64_t beforeDeferred = db->Commits();
    ASSERT_TRUE(db->InTransaction(SqlDatabase::Access::WriteDeferredSync,
                                  [](SqlSession& s) { return s.Execute("INSERT INTO t VALUES (1, 3)", {}); }));
    const uint64_t deferred = db->Commits();
    // Made on the write connection under its lock, like every other write, and numbered for its sync.
    EXPECT_EQ(deferred, beforeDeferred + 1) << "a deferred commit is the writer's";
    std::promise<uint64_t> acknowledged;
    db->WhenDurable([&](Status) { acknowledged.set_value(db->DurableCommits()); });
    auto durable = acknowledged.get_future();
    ASSERT_EQ(durable.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_GE(durable.get(), deferred);
}

// A database closed while acknowledgements wait answers them first, and what they
// acknowledged is there when the file is opened again.
TEST(SqliteSync, ClosingAnswersTheWaitingAcknowledgementsAndKeepsTheirRows) {
    TempFolder folder;
    const std::string path = folder.Path() + "/close.db";
    constexpr int COMMITS = 30;
    Acknowledgements acks(COMMITS);
    {
        auto db = OpenWithTable(path);
        ASSERT_TRUE(db);
        for (int i = 0; i < COMMITS; ++i) {
            ASSERT_TRUE(db->InTransaction(SqlDatabase::Access::WriteDeferredSync, [&](SqlSession& session) {
                return session.Execute("INSERT INTO t (writer, n) VALUES (0, ?)", {int64_t{i}});
            }));
            db->WhenDurable([&acks, i](Status durable) { acks.Note(static_cast<size_t>(i), durable); });
        }
    }
    ASSERT_TRUE(acks.WaitForAll(std::chrono::seconds(0))) << "the database closed before answering";
    EXPECT_EQ(acks.failures, 0);
    auto reopened = SqliteDatabase::Open(path, 1);
    ASSERT_TRUE(reopened) << reopened.Error();
    EXPECT_EQ(Rows(**reopened), COMMITS);
}

} // namespace
} // namespace train::testing
