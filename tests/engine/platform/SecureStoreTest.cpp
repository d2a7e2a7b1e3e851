/*
 * Exercises SodiumSecureStore through real files in a temporary folder. Values are written through
 * one store and read through another opened on the same folder, so what comes back must have been
 * on disk. Some tests also read or edit the raw files between two opens, to check what is stored
 * and how a damaged file or a moved entry is treated.
 */
#include "TempDir.h"

#include "core/Json.h"
#include "platform/SodiumSecureStore.h"
#include "platform/SqliteSettings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

using namespace engine;
namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Keeps only the permission bits, so the result compares directly with octal values such as 0600.
unsigned Mode(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 0777;
}

TEST(SodiumSecureStore, CredentialsSurviveAReopenAndDefaultToEmpty) {
    TempDir dir;
    {
        auto store = SodiumSecureStore::Open(dir.path);
        ASSERT_TRUE(store);
        EXPECT_EQ(store->GetString("access_token"), "");
        store->SetString("access_token", "tok-1");
        // An empty value is still an entry. GetString could not tell it from a missing key, so the
        // check after the reopen uses Has.
        store->SetString("refresh_token", "");
        store->SetString("authorization", "Bearer tok-1");
        store->Delete("authorization");
    }
    auto store = SodiumSecureStore::Open(dir.path);
    ASSERT_TRUE(store);
    EXPECT_EQ(store->GetString("access_token"), "tok-1");
    EXPECT_TRUE(store->Has("refresh_token"));
    EXPECT_FALSE(store->Has("authorization"));
    EXPECT_EQ(store->GetString("authorization", "none"), "none");
    store->DeleteAll();
    EXPECT_FALSE(SodiumSecureStore::Open(dir.path)->Has("access_token"));
}

TEST(SodiumSecureStore, NoFileHoldsThePlaintextAndTheKeyIsOwnerOnly) {
    TempDir dir;
    const std::string secret = "Bearer s3cr3t-token-value";
    {
        // The plain settings share the folder with the secure store, so the scan below covers
        // settings.db as well.
        auto settings = SqliteSettings::Open(dir / "settings.db");
        settings->SetString("account", "amy");
        ASSERT_TRUE(settings->Flush());
    }
    auto store = SodiumSecureStore::Open(dir.path);
    ASSERT_TRUE(store);
    store->SetString("authorization", secret);
    store->SetString("authorization2", secret); // same value twice: a fresh nonce each time

    for (const auto& entry : fs::recursive_directory_iterator(dir.path)) {
        if (!entry.is_regular_file()) continue;
        std::string bytes = ReadFile(entry.path());
        EXPECT_EQ(bytes.find("s3cr3t"), std::string::npos) << entry.path();
    }
    auto json = ParseJson(ReadFile(SodiumSecureStore::StoreFile(dir.path)));
    ASSERT_TRUE(json);
    // Equal entries would show a reader of the file that both names hold the same value.
    EXPECT_NE((*json)["entries"]["authorization"], (*json)["entries"]["authorization2"]);

    fs::path key = SodiumSecureStore::KeyFile(dir.path);
    EXPECT_EQ(fs::file_size(key), SodiumSecureStore::KEY_BYTES);
    EXPECT_EQ(Mode(key), 0600u);
    EXPECT_EQ(Mode(key.parent_path()), 0700u);
    EXPECT_EQ(Mode(SodiumSecureStore::StoreFile(dir.path)), 0600u);
    EXPECT_NE(key.parent_path(), dir.path);
}

TEST(SodiumSecureStore, RefusesAValueMovedUnderAnotherName) {
    TempDir dir;
    // Each temporary store is destroyed at the end of its statement, so none is open when the file
    // is edited below.
    SodiumSecureStore::Open(dir.path)->SetString("access_token", "user-token");
    SodiumSecureStore::Open(dir.path)->SetString("refresh_token", "other");
    fs::path file = SodiumSecureStore::StoreFile(dir.path);
    auto json = *ParseJson(ReadFile(file));
    // The copied entry is intact but was written for access_token. Under refresh_token it must
    // read as absent, so an entry is bound to its name as well as to the key.
    json["entries"]["refresh_token"] = json["entries"]["access_token"];
    std::ofstream(file) << json.dump();

    auto store = SodiumSecureStore::Open(dir.path);
    EXPECT_EQ(store->GetString("access_token"), "user-token");
    EXPECT_EQ(store->GetString("refresh_token"), "");
    EXPECT_FALSE(store->Has("refresh_token"));
}

TEST(SodiumSecureStore, AnUnreadableFileIsMovedAsideNotOverwritten) {
    TempDir dir;
    fs::path file = SodiumSecureStore::StoreFile(dir.path);
    // The temporary stream closes at the semicolon, which puts the bytes on disk before Open reads
    // them.
    std::ofstream(file) << "{ half a file";
    auto store = SodiumSecureStore::Open(dir.path);
    ASSERT_TRUE(store);
    store->SetString("access_token", "new");
    fs::path aside = file;
    // The += operator extends the file name itself, where / would add a path level.
    aside += ".unreadable";
    EXPECT_EQ(ReadFile(aside), "{ half a file");
    EXPECT_EQ(SodiumSecureStore::Open(dir.path)->GetString("access_token"), "new");
}

} // namespace
