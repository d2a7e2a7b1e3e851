#include "SqliteDatabase.h"
#include "server/support/TestServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace train::testing {
namespace {

// Under writes without a pause every checkpoint pass ends behind the newest commit; the log must
// still start afresh now and then instead of growing with everything ever written.
TEST(SqliteLog, StaysBoundedUnderSteadyWrites) {
    TempFolder folder;
    const std::string path = folder.Path() + "/steady.db";
    constexpr int CHECKPOINT_PAGES = 64;
    auto db = SqliteDatabase::Open(path, 1, CHECKPOINT_PAGES);
    ASSERT_TRUE(db) << db.Error();
    {
        auto session = (*db)->Acquire(SqlDatabase::Access::Write);
        ASSERT_TRUE(session && (*session)->Run("CREATE TABLE rows (text TEXT NOT NULL)", {}));
    }
    const std::string row(100, 'x');
    constexpr int COMMITS = 20000;  // a page or more each: 80 MB of log if it never restarted
    std::uintmax_t largestLog = 0;
    for (int i = 0; i < COMMITS; ++i) {
        auto session = (*db)->Acquire(SqlDatabase::Access::Write);
        ASSERT_TRUE(session);
        ASSERT_TRUE((*session)->Begin());
        ASSERT_TRUE((*session)->Run("INSERT INTO rows (text) VALUES (?)", {row}));
        ASSERT_TRUE((*session)->Commit());
        std::error_code ignored;
        if (i % 50 == 0) largestLog = std::max(largestLog, std::filesystem::file_size(path + "-wal", ignored));
    }
    EXPECT_LT(largestLog, 40u * 1024 * 1024) << "the log kept growing";
}

}  // namespace
}  // namespace train::testing
