/*
 * Checks how the server addresses are built from a deployment (host, IPv6 literal and two ports)
 * and which source of those values wins. The tests set a deployment directly or let it be read
 * from the command line and the environment, then call InitURL and compare the resulting strings.
 * Those strings are shared static state, so InitURL runs again after a change and before they are
 * read. The fixture resets them around each test.
 */
#include "SpineFixture.h"

#include <cstdlib>

namespace {

// One deployment with the address family to use and the three addresses expected from it. An empty
// deployment, as in the first two cases, stands for the default host, address and ports.
struct UrlCase {
    const char* name;
    Define::Deployment deployment;
    bool isIPV6;
    const char* restful;
    const char* websocket;
    const char* file;
};

class DefineUrls : public SpineTest, public ::testing::WithParamInterface<UrlCase> {};

TEST_P(DefineUrls, InitUrlComposesTheThreeBaseAddresses) {
    const UrlCase& c = GetParam();
    ASSERT_TRUE(Define::SetDeployment(c.deployment));
    Define::InitURL(Define::Taiwan, c.isIPV6);
    EXPECT_EQ(Define::RESTFUL_URL, c.restful);
    EXPECT_EQ(Define::WEBSOCKET_URL, c.websocket);
    EXPECT_EQ(Define::FILE_URL, c.file);
}

// The lambda names each instance after its case. GoogleTest accepts only letters, digits and
// underscores in such names and refuses duplicates.
INSTANTIATE_TEST_SUITE_P(
    Cases, DefineUrls,
    ::testing::Values(
        UrlCase{"defaults",
                {},
                false,
                "https://localhost:8090/",
                "wss://localhost:8009/train",
                "https://localhost:8090/files/"},
        // The literal address replaces the host name in all three, bracketed as URLs require.
        UrlCase{"ipv6Only", {}, true, "https://[::1]:8090/", "wss://[::1]:8009/train", "https://[::1]:8090/files/"},
        UrlCase{"deployed",
                {"train.test", "2001:db8::5", "18090", "18009"},
                false,
                "https://train.test:18090/",
                "wss://train.test:18009/train",
                "https://train.test:18090/files/"},
        UrlCase{"deployedIpv6",
                {"train.test", "2001:db8::5", "18090", "18009"},
                true,
                "https://[2001:db8::5]:18090/",
                "wss://[2001:db8::5]:18009/train",
                "https://[2001:db8::5]:18090/files/"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SpineTest, InvalidDeploymentValuesAreRejectedAndTheOldOnesKept) {
    struct Case {
        Define::Deployment deployment;
    };
    // All four values differ from the defaults, so a kept value can be told from one that fell
    // back to its default.
    const Define::Deployment good{"good.host", "::2", "1234", "4321"};
    // Each case spoils a single field of the good deployment: a host with a path, with a user part
    // or empty, an address that closes its bracket early, then ports. 0 and 65536 lie just outside
    // the range 1 to 65535.
    const Case cases[] = {
        {{"evil.example/x", "::2", "1234", "4321"}},
        {{"user@good.host", "::2", "1234", "4321"}},
        {{"", "::2", "1234", "4321"}},
        {{"good.host", "::2]/x", "1234", "4321"}},
        {{"good.host", "::2", "0", "4321"}},
        {{"good.host", "::2", "65536", "4321"}},
        {{"good.host", "::2", "80a", "4321"}},
        {{"good.host", "::2", "1234", ""}},
    };
    for (const Case& c : cases) {
        // Setting the good values again makes each round independent, and clearing the log ties
        // the error checked below to this case.
        ASSERT_TRUE(Define::SetDeployment(good));
        harness.ClearLogs();
        EXPECT_FALSE(Define::SetDeployment(c.deployment)) << c.deployment.host << " " << c.deployment.restfulPort;
        Define::InitURL(Define::Taiwan, false);
        EXPECT_EQ(Define::RESTFUL_URL, "https://good.host:1234/");
        EXPECT_EQ(Define::WEBSOCKET_URL, "wss://good.host:4321/train");
        // The IPv6 address shows up only in this second composition, so both calls are needed to
        // see that host and address were kept.
        Define::InitURL(Define::Taiwan, true);
        EXPECT_EQ(Define::RESTFUL_URL, "https://[::2]:1234/");
        EXPECT_TRUE(harness.HasLog(engine::LogKind::Error, "[Define] Invalid"));
    }
}

TEST_F(SpineTest, CommandLineBeatsEnvironmentWhichBeatsDefaults) {
    // The host comes from both sources, the REST port from the environment alone, the push port
    // and the IPv6 address from neither. That gives cli.host, 19000, 8009 and ::1 below.
    setenv("TRAIN_SERVER_HOST", "env.host", 1);
    setenv("TRAIN_RESTFUL_PORT", "19000", 1);
    const char* argv[] = {"train-app", "--headless", "--server-host", "cli.host"};
    Define::ApplyDeployment(4, argv);
    // The environment belongs to the whole process, so the variables are removed before later
    // tests can see them.
    unsetenv("TRAIN_SERVER_HOST");
    unsetenv("TRAIN_RESTFUL_PORT");

    Define::InitURL(Define::Taiwan, false);
    EXPECT_EQ(Define::RESTFUL_URL, "https://cli.host:19000/");
    EXPECT_EQ(Define::WEBSOCKET_URL, "wss://cli.host:8009/train");
    Define::InitURL(Define::Taiwan, true);
    EXPECT_EQ(Define::FILE_URL, "https://[::1]:19000/files/");
}

TEST_F(SpineTest, DownloadFoldersLieInTheDataFolder) {
    EXPECT_EQ(Define::DOWNLOAD_PATH(), harness.DataDir().string() + "/Downloads/");
    EXPECT_EQ(Define::SOUND_PATH(), harness.DataDir().string() + "/Downloads/sound/");
}

} // namespace
