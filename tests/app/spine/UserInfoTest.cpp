/*
 * Checks where the login data lives and what outlasts a restart or a sign-out. UserInfo reads the
 * tokens from the secure store and the account name from the plain settings when it is created.
 * Its SetLocal methods write to those stores, so a later run finds the values again. The last test
 * covers Room, which maps the current stage to a game index.
 */
#include "SpineFixture.h"

#include "Scripts/Client/UserInfo.h"
#include "platform/SecureStore.h"
#include "platform/Settings.h"

#include <fstream>
#include <iterator>

namespace {

/// A later run of the app: the stores are reopened from their files and a new UserInfo is made.
UserInfo* Restart(engine::Harness& harness) {
    // A UserInfo pointer taken before this call belongs to the old engine, so the tests go on with
    // the returned one only.
    harness.RestartEngine();
    return UserInfo::Instance();
}

// Searches the raw bytes of each regular file below the folder, so it finds text that is stored
// unencoded and in one piece.
bool AnyFileContains(const std::filesystem::path& dir, const std::string& text) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (bytes.find(text) != std::string::npos) return true;
    }
    return false;
}

TEST_F(SpineTest, ANewUserInfoRestoresTheStoredLogin) {
    // The stores are filled before the first call of Instance, because the values are restored
    // when the object is made.
    engine::SecureStore::Current().SetString("access_token", "access-1");
    engine::SecureStore::Current().SetString("refresh_token", "refresh-1");
    engine::Settings::Current().SetString("account", "amy");

    UserInfo* user = UserInfo::Instance();
    EXPECT_EQ(user->AccessToken(), "access-1");
    EXPECT_EQ(user->RefreshToken(), "refresh-1");
    EXPECT_EQ(user->Account(), "amy");
}

TEST_F(SpineTest, SignOutKeepsOnlyTheRefreshTokenAcrossARestart) {
    UserInfo* user = UserInfo::Instance();
    // Both the stored and the current values are set, so Clear has to deal with both. The restart
    // below then shows what was left in the stores.
    user->SetLocalAccessToken("access-2");
    user->SetLocalRefreshToken("refresh-2");
    user->SetLocalAccount("ben");
    user->SetAccessToken("access-2");
    user->SetRefreshToken("refresh-2");
    user->SetAccount("ben");

    user->Clear();
    EXPECT_EQ(user->AccessToken(), "");
    EXPECT_EQ(user->Account(), "");
    EXPECT_EQ(user->RefreshToken(), "refresh-2");

    UserInfo* later = Restart(harness);
    EXPECT_EQ(later->AccessToken(), "");
    EXPECT_EQ(later->Account(), "");
    EXPECT_EQ(later->RefreshToken(), "refresh-2");
}

TEST_F(SpineTest, CredentialsNeverReachThePlainSettingsOrAnyFileInTheClear) {
    UserInfo* user = UserInfo::Instance();
    user->SetLocalAccessToken("plain-access-secret");
    user->SetLocalRefreshToken("plain-refresh-secret");
    user->SetLocalAccount("carol");
    // Flushing puts the settings on disk first; otherwise the file search could pass merely
    // because nothing had been written yet.
    engine::Settings::Current().Flush();

    for (const char* key : Define::CREDENTIAL_KEYS) EXPECT_FALSE(engine::Settings::Current().Has(key)) << key;
    EXPECT_TRUE(engine::Settings::Current().Has("account"));
    EXPECT_FALSE(AnyFileContains(harness.DataDir(), "plain-access-secret"));
    EXPECT_FALSE(AnyFileContains(harness.DataDir(), "plain-refresh-secret"));
    // Reading the token back proves that it was stored, so the search above did not pass for lack
    // of data.
    EXPECT_EQ(Restart(harness)->AccessToken(), "plain-access-secret");
}

TEST_F(SpineTest, CurrentGameIndexFollowsTheStageAndRefusesOneOutsideTheRoom) {
    Room room;
    // With three games the valid stages are 0 to 2: stage 2 gives 22, while stage 3 is one past
    // the end and gives -1 with an error in the log.
    room.gameIndexs = {4, 9, 22};
    const struct {
        int stage;
        int expected;
    } cases[] = {{0, 4}, {2, 22}, {3, -1}, {-1, -1}};
    for (const auto& c : cases) {
        room.stageIndex = c.stage;
        EXPECT_EQ(room.CurrentGameIndex(), c.expected) << c.stage;
    }
    EXPECT_TRUE(harness.HasLog(engine::LogKind::Error, "[Room] Stage 3"));

    room.isChallenge = true;
    // The loop left the stage at -1, so the 0 below comes from Clear.
    room.Clear();
    EXPECT_FALSE(room.IsChallenge());
    EXPECT_EQ(room.StageIndex(), 0);
    EXPECT_TRUE(room.GameIndexs().empty());
}

} // namespace
