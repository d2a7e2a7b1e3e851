/*
 * Drives the account endpoints over HTTP through a sign-in's whole life: register, login, enter,
 * password reset, expiry, logout and deletion. Requests pass an Authorization value next to the
 * JSON body, and the tests judge the answer by its errcode or by a success flag. Most effects are
 * proved by a later request, often /enter, which answers 2001 once a token has ended. Time is
 * moved by advancing the server's clock, so the order of requests and advances within a test
 * matters.
 */
#include "server/support/TestServer.h"

#include <gtest/gtest.h>

namespace train::testing {
namespace {

// The device id matters beyond this call: entering from a device is what later allows a signed-out
// password reset from it.
Json EnterBody(const std::string& device, const std::string& version = "1.0.0") {
    return {{"os", 1}, {"os_version", "Linux"}, {"version", version}, {"device_id", device}};
}

// A body that registers without error as it stands, so a test that changes one argument gets the
// error for that argument. The birth year is text, not a number.
Json RegisterBody(const std::string& account, const std::string& password = "secret1") {
    return {{"account", account}, {"password", password}, {"sex", 0}, {"birth", "1990"}, {"education", 6}};
}

class Accounts : public ServerTest {};

// Signing in again adds a sign-in and does not replace the first. Both access tokens are tried on
// /enter after the login to show it.
TEST_F(Accounts, RegisterThenLoginGiveDistinctWorkingTokens) {
    HttpAnswer registered = client.PostJson("/register", RegisterBody("alice"));
    ASSERT_EQ(ErrCode(registered), 0) << registered.body;
    std::string access = registered.json["access_token"];
    std::string refresh = registered.json["refresh_token"];
    EXPECT_GE(access.size(), 40u);
    EXPECT_NE(access, refresh);

    HttpAnswer login = client.PostJson("/login", {{"account", "alice"}, {"password", "secret1"}});
    ASSERT_EQ(ErrCode(login), 0) << login.body;
    EXPECT_NE(login.json["access_token"], access);
    for (const std::string& token : {access, login.json["access_token"].get<std::string>()}) {
        EXPECT_EQ(ErrCode(client.PostJson("/enter", EnterBody("phone-1"), "Bearer " + token)), 0);
    }
}

TEST_F(Accounts, AccountErrorsAreClearAndDistinct) {
    // The account must exist first, because the wrong password and the two "name taken" cases
    // below depend on it.
    ASSERT_EQ(ErrCode(client.PostJson("/register", RegisterBody("bob"))), 0);
    struct Case {
        const char* path;
        Json body;
        int errcode;
    } cases[] = {
        {"/login", {{"account", "nobody"}, {"password", "secret1"}}, 2004},
        {"/login", {{"account", "bob"}, {"password", "wrong!"}}, 2005},
        {"/register", RegisterBody("bob"), 2003},
        {"/account/check", {{"account", "bob"}}, 2003},
        {"/account/check", {{"account", "ab"}}, 2002},
        {"/register", RegisterBody("has space"), 2002},
        {"/register", RegisterBody("x'; DROP TABLE users;--"), 2002},
        {"/register", RegisterBody(std::string(33, 'a')), 2002},
        {"/register", RegisterBody("carol", "abc"), 2006},
        {"/register",
         {{"account", "dave"}, {"password", "pass"}, {"sex", 0}, {"birth", "19x0"}, {"education", 1}},
         2008},
        {"/register",
         {{"account", "dave"}, {"password", "pass"}, {"sex", 0}, {"birth", "1990"}, {"education", 7}},
         1001},
    };
    // None of these requests creates an account, so the cases do not affect each other. The two
    // for "dave" differ in kind: a birth year that is not a number has its own code, 2008, while
    // an education of 7 is an invalid field, 1001.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + DumpJson(c.body));
        EXPECT_EQ(ErrCode(client.PostJson(c.path, c.body)), c.errcode);
    }
    EXPECT_EQ(ErrCode(client.PostJson("/account/check", {{"account", "free.name@x-y_z"}})), 0);
    // The three-character password "abc" is refused above with 2006, and this one of four
    // characters is accepted.
    EXPECT_EQ(ErrCode(client.PostJson("/register", RegisterBody("four", "四個字元"))), 0) << "4 characters, 12 bytes";
}

// Without a sign-in, the device id takes the place of proof, so the same reset request fails
// before /enter and succeeds after it. The id holds SQL text to show that it is stored and
// compared as plain data.
TEST_F(Accounts, SignedOutPasswordResetNeedsADeviceTheAccountEnteredFrom) {
    std::string token = RegisterUser(client, "erin");
    const std::string device = "device'); DROP TABLE devices;--";
    Json reset = {{"password", "newpass"}, {"password2", "newpass"}, {"account", "erin"}, {"device_id", device}};
    HttpAnswer before = client.PostJson("/account/reset-password", reset);
    EXPECT_EQ(ErrCode(before), 0);
    EXPECT_EQ(before.json["success"], false) << "never entered from that device";

    ASSERT_EQ(ErrCode(client.PostJson("/enter", EnterBody(device), token)), 0);
    Json unknown = reset;
    unknown["account"] = "nobody";
    // /login tells an unknown account apart with 2004. Here it gets the same success false as an
    // unknown device, so the answer does not reveal which accounts exist.
    EXPECT_EQ(client.PostJson("/account/reset-password", unknown).json["success"], false);
    Json differ = reset;
    differ["password2"] = "other";
    // Two different passwords are an error of the request itself, so this gives an errcode and not
    // success false.
    EXPECT_EQ(ErrCode(client.PostJson("/account/reset-password", differ)), 2007);

    HttpAnswer after = client.PostJson("/account/reset-password", reset);
    EXPECT_EQ(after.json["success"], true) << after.body;
    EXPECT_EQ(ErrCode(client.PostJson("/login", {{"account", "erin"}, {"password", "secret1"}})), 2005);
    EXPECT_EQ(ErrCode(client.PostJson("/login", {{"account", "erin"}, {"password", "newpass"}})), 0);
    EXPECT_EQ(ErrCode(client.PostJson("/enter", EnterBody(device), token)), 2001) << "old sign-ins end with a reset";
}

// A signed-in reset needs the access token and a refresh token of the same user. Success ends the
// user's other sign-ins but keeps the one that asked, unlike the signed-out reset, which ends the
// old ones.
TEST_F(Accounts, SignedInPasswordResetChecksTheRefreshTokenAndKeepsThisSignIn) {
    HttpAnswer registered = client.PostJson("/register", RegisterBody("frank"));
    std::string bearer = "Bearer " + registered.json["access_token"].get<std::string>();
    std::string refresh = registered.json["refresh_token"];
    // RegisterUser returns the complete header value, "Bearer " included, while tokens read from
    // an answer need that prefix added.
    std::string other = RegisterUser(client, "frank2");
    HttpAnswer secondLogin = client.PostJson("/login", {{"account", "frank"}, {"password", "secret1"}});
    std::string secondBearer = "Bearer " + secondLogin.json["access_token"].get<std::string>();

    Json body = {{"password", "changed"}, {"password2", "changed"}, {"refresh_token", "forged"}};
    // Refused attempts must leave everything as it was: the same bearer and refresh token still
    // succeed a few lines further down.
    EXPECT_EQ(ErrCode(client.PostJson("/account/reset-password", body, bearer)), 2009);
    body["refresh_token"] = refresh;
    EXPECT_EQ(ErrCode(client.PostJson("/account/reset-password", body, other)), 2009) << "another user's sign-in";
    EXPECT_EQ(ErrCode(client.PostJson("/account/reset-password", body)), 2001) << "no sign-in at all";
    HttpAnswer changed = client.PostJson("/account/reset-password", body, bearer);
    EXPECT_EQ(changed.json["success"], true) << changed.body;
    EXPECT_EQ(ErrCode(client.PostJson("/enter", EnterBody("p"), bearer)), 0);
    EXPECT_EQ(ErrCode(client.PostJson("/enter", EnterBody("p"), secondBearer)), 2001);
    EXPECT_EQ(ErrCode(client.PostJson("/login", {{"account", "frank"}, {"password", "changed"}})), 0);
}

// The profile's age counts from registration or from its last confirmation. At 200 days nothing is
// asked, at 400 days need_info appears, and a successful reset-info starts the count again.
TEST_F(Accounts, EnterAsksForTheProfileWhenItIsOldAndResetInfoConfirmsIt) {
    std::string token = RegisterUser(client, "gina", "1980");
    HttpAnswer fresh = client.PostJson("/enter", EnterBody("p"), token);
    EXPECT_EQ(fresh.json["analyze"], 0);
    EXPECT_FALSE(fresh.json.contains("need_info")) << "just registered";
    EXPECT_FALSE(fresh.json.contains("need_upgrade"));

    server.Advance(200 * 86400);
    // This enter also renews the token. Without it the sign-in would be 400 days old at the next
    // check and would have expired.
    EXPECT_FALSE(client.PostJson("/enter", EnterBody("p"), token).json.contains("need_info"));
    server.Advance(200 * 86400);
    HttpAnswer late = client.PostJson("/enter", EnterBody("p"), token);
    ASSERT_TRUE(late.json.contains("need_info")) << late.body;
    // The question carries the stored values, so the app can show them for confirmation.
    EXPECT_EQ(late.json["need_info"], (Json{{"birth", "1980"}, {"education", 4}}));

    // A refused birth year changes nothing, and the valid request after it is what clears the
    // question.
    EXPECT_EQ(ErrCode(client.PostJson("/account/reset-info", {{"birth", "1899"}, {"education", 2}}, token)), 2008);
    HttpAnswer confirmed = client.PostJson("/account/reset-info", {{"birth", "1981"}, {"education", 2}}, token);
    EXPECT_EQ(confirmed.json["success"], true);
    EXPECT_FALSE(client.PostJson("/enter", EnterBody("p"), token).json.contains("need_info"));
}

// Expiry counts from the last successful enter, not from the sign-in. Two gaps of 300 days pass
// although they add up to 600, and a single gap of 366 days ends the token.
TEST_F(Accounts, TokensExpireWithoutEnterAndEnterRenewsThem) {
    std::string token = RegisterUser(client, "hank");
    server.Advance(300 * 86400);
    ASSERT_EQ(ErrCode(client.PostJson("/enter", EnterBody("p"), token)), 0);
    server.Advance(300 * 86400); // 600 days after the sign-in, 300 after the last enter
    EXPECT_EQ(ErrCode(client.PostJson("/enter", EnterBody("p"), token)), 0);
    server.Advance(366 * 86400);
    EXPECT_EQ(ErrCode(client.PostJson("/enter", EnterBody("p"), token)), 2001);
}

TEST_F(Accounts, LogoutEndsOnlyThatSignIn) {
    std::string first = RegisterUser(client, "ivan");
    std::string second = "Bearer " + client.PostJson("/login", {{"account", "ivan"}, {"password", "secret1"}})
                                         .json["access_token"]
                                         .get<std::string>();
    EXPECT_EQ(ErrCode(client.Post("/logout", "", first)), 0);
    EXPECT_EQ(ErrCode(client.PostJson("/enter", EnterBody("p"), first)), 2001);
    EXPECT_EQ(ErrCode(client.PostJson("/enter", EnterBody("p"), second)), 0);
}

// Leaves a run and a crash report behind before deleting, so that there is data whose removal can
// be checked in the store as well as through the endpoints.
TEST_F(Accounts, DeleteRemovesTheAccountAndItsData) {
    std::string token = RegisterUser(client, "judy");
    Json run = {
        {"mode", 0},
        {"game_index", 0},
        {"game_time", 60},
        {"second", 60.0},
        {"history",
         Json::array({{{"level", 0}, {"reaction_ms", 500}, {"average_ms", 500}, {"count", 1}, {"success", true}}})}};
    ASSERT_EQ(ErrCode(client.PostJson("/statistic/create", run, token)), 0);
    ASSERT_EQ(ErrCode(client.PostJson("/crash", {{"log", "judy's crash"}}, token)), 0);
    ASSERT_EQ(ErrCode(client.Post("/delete", "", token)), 0);

    EXPECT_EQ(ErrCode(client.PostJson("/enter", EnterBody("p"), token)), 2001);
    EXPECT_EQ(ErrCode(client.PostJson("/login", {{"account", "judy"}, {"password", "secret1"}})), 2004);
    EXPECT_EQ(ErrCode(client.PostJson("/account/check", {{"account", "judy"}})), 0) << "the name is free again";
    // Reads the store directly, because reports and band figures are kept apart from the account
    // and could outlive it.
    auto crashes = server.Server().Store().RecentReports("crash", 10);
    ASSERT_TRUE(crashes);
    EXPECT_TRUE(crashes->empty());
    auto stats = server.Server().Store().GetBandStats(0, "", "30-49");
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->users, 0) << "the user's best left the band aggregate";
    // Registering the name again shows that the new account does not inherit the old one's runs.
    std::string again = RegisterUser(client, "judy");
    EXPECT_EQ(client.PostJson("/statistic/total", {{"game_index", 0}}, again).json["total"], 0);
}

// Starts its own server because the minimum version has to be set before it runs. Versions compare
// by number, part by part: 1.9.5 is older than 1.10 because 9 is less than 10, although as text it
// would sort after it.
TEST(AccountsUpgrade, OldAppsAreAskedToUpgrade) {
    TestServer server("", [](ServerSettings& s) { s.minAppVersion = "1.10"; });
    ASSERT_TRUE(server.Started());
    HttpsClient client = server.Client();
    std::string token = RegisterUser(client, "kate");
    HttpAnswer old = client.PostJson("/enter", EnterBody("p", "1.9.5"), token, "en");
    // An old app is asked to upgrade but not refused: the errcode stays 0 and the request counts
    // as an enter.
    EXPECT_EQ(ErrCode(old), 0);
    EXPECT_TRUE(old.json.contains("need_upgrade"));
    EXPECT_EQ(old.json["msg"], "Please update the app to the latest version.");
    EXPECT_FALSE(client.PostJson("/enter", EnterBody("p", "1.10"), token).json.contains("need_upgrade"));
}

} // namespace
} // namespace train::testing
