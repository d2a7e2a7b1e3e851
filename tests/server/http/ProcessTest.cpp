#include "server/support/ServerProcess.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace train::testing {
namespace {

TEST(ServerProcess, StartsOnFreePortsPrintsTheCaFileServesAndStopsOnSigterm) {
    TempFolder data;
    ServerProcess server(data.Path());
    ASSERT_GT(server.restPort, 0) << server.Text();
    EXPECT_NE(server.Text().find("(new)"), std::string::npos) << "a first start makes the certificates";
    EXPECT_EQ(server.caFile, data.Path() + "/tls/ca.pem");

    HttpsClient client(server.caFile, server.restPort);
    HttpAnswer update = client.PostJson("/update", {{"version", ""}, {"data_versions", Json::array({""})}});
    EXPECT_EQ(update.status, 200);
    EXPECT_EQ(update.json["games"].size(), 4u);
    WsClient push(server.caFile, server.wsPort);
    EXPECT_TRUE(push.IsOpen());
    EXPECT_EQ(server.Terminate(), 0);
}

TEST(ServerProcess, ABadOptionIsReportedWithTheUsage) {
    const std::string command = std::string(TRAIN_BIN_DIR) + "/train-server --rest-port nine 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe)) output += buffer;
    int status = pclose(pipe);
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_NE(output.find("bad value 'nine' for --rest-port"), std::string::npos) << output;
}

} // namespace
} // namespace train::testing
