// A crash report's burst count: kept as the report's type, 1 without one, refused outside its range.
#include "server/support/TestServer.h"

#include "ContentEndpoints.h"

#include <gtest/gtest.h>

namespace train::testing {
namespace {

// The two accepted reports differ in whether they carry a count, so the stored types must come out
// as 1 and 49.
TEST_F(ServerTest, ACrashReportsCountIsStoredAsItsTypeAndChecked) {
    ASSERT_EQ(client.PostJson("/crash", {{"log", "once"}, {"stack_trace", ""}}).json, Json::object());
    ASSERT_EQ(client.PostJson("/crash", {{"log", "often"}, {"stack_trace", ""}, {"count", 49}}).json, Json::object());
    // Covers zero, a negative number, one above the limit, a number as text and a fraction. All
    // are answered as invalid fields.
    for (const Json& bad : {Json(0), Json(-3), Json(ContentEndpoints::MAX_REPORT_COUNT + 1), Json("7"), Json(1.5)}) {
        SCOPED_TRACE(bad.dump());
        EXPECT_EQ(client.PostJson("/crash", {{"log", "bad"}, {"count", bad}}).json["errcode"], 1001);
    }
    auto crashes = server.Server().Store().RecentReports("crash", 10);
    ASSERT_TRUE(crashes);
    // Exactly two reports show that the refused ones were not stored either.
    ASSERT_EQ(crashes->size(), 2u);
    for (const Report& report : *crashes) EXPECT_EQ(report.type, report.message == "often" ? 49 : 1) << report.message;
}

} // namespace
} // namespace train::testing
