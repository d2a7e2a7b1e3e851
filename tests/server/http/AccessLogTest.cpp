// The access-log line: what a request leaves in the log, and what it must never leave there.
#include "AccessLog.h"

#include <gtest/gtest.h>

namespace train {
namespace {

using std::chrono::microseconds;

// A query or fragment is dropped with whatever secret it holds. Spaces and line breaks are
// percent-encoded, so one request cannot write a second line, and empty parts become a dash.
TEST(AccessLogTest, OneLineWithMethodPathStatusAndTime) {
    const struct {
        const char* method;
        std::string target;
        unsigned status;
        const char* line;
    } cases[] = {
        {"POST", "/api/login", 200, "POST /api/login 200 12.3ms"},
        {"GET", "/files/a.png?token=secret#x", 404, "GET /files/a.png 404 12.3ms"},
        {"GET", "/a b\r\nerror forged", 400, "GET /a%20b%0D%0Aerror%20forged 400 12.3ms"},
        {"", "", 400, "- - 400 12.3ms"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AccessLog::Line(c.method, c.target, c.status, microseconds(12300)), c.line) << c.target;
}

TEST(AccessLogTest, LongPathsAreCut) {
    const std::string line = AccessLog::Line("GET", "/" + std::string(5000, 'a'), 200, microseconds(0));
    // The 32 covers what surrounds the path: the method with its space, three dots, and the status
    // and time come to 4 + 3 + 10 = 17 characters.
    EXPECT_LT(line.size(), AccessLog::MAX_PATH + 32);
    EXPECT_NE(line.find("... 200 0.0ms"), std::string::npos);
}

} // namespace
} // namespace train
