/*
 * Runs the same typed rules against the SQLite and the memory store, then covers what only the
 * SQLite file can show: values after a reopen, a writer killed midway and a file that is no
 * database. The last tests cover Settings::Current, which is shared by the whole process. They
 * therefore call ResetCurrent before they end, so the next user of Current does not inherit their
 * store.
 */
#include "TempDir.h"

#include "core/Log.h"
#include "platform/Files.h"
#include "platform/MemorySettings.h"
#include "platform/SqliteSettings.h"
#include "testing/Harness.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

using namespace engine;

namespace {

std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The typed rules hold for every implementation.
class SettingsContract : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        if (std::string(GetParam()) == "sqlite") settings = SqliteSettings::Open(dir / "settings.db");
        else settings = std::make_unique<MemorySettings>();
        ASSERT_TRUE(settings);
    }
    // Declared before settings, so it is destroyed after it: the database is closed before its
    // folder is removed.
    TempDir dir;
    std::unique_ptr<Settings> settings;
};

TEST_P(SettingsContract, AKeyHoldsOneTypeAndOtherTypesReadAsTheDefault) {
    settings->SetString("s", "text");
    settings->SetInt("i", 7);
    settings->SetFloat("f", 0.25f);
    // Each row reads one key through all three getters. For "i", which holds the int 7, GetString
    // gives "def" and GetFloat gives -1, so numbers are not converted either.
    struct Case {
        const char* key;
        std::string asString;
        int asInt;
        float asFloat;
    };
    const Case cases[] = {
        {"s", "text", -1, -1.f},
        {"i", "def", 7, -1.f},
        {"f", "def", -1, 0.25f},
        {"missing", "def", -1, -1.f},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(settings->GetString(c.key, "def"), c.asString) << c.key;
        EXPECT_EQ(settings->GetInt(c.key, -1), c.asInt) << c.key;
        EXPECT_EQ(settings->GetFloat(c.key, -1.f), c.asFloat) << c.key;
    }
    settings->SetInt("s", 3); // a new type replaces the old value
    EXPECT_EQ(settings->GetString("s", "gone"), "gone");
    EXPECT_EQ(settings->GetInt("s"), 3);
    EXPECT_TRUE(settings->Has("s"));
    settings->Delete("s");
    EXPECT_FALSE(settings->Has("s"));
    settings->DeleteAll();
    EXPECT_FALSE(settings->Has("i"));
    EXPECT_EQ(settings->GetFloat("f", 9.f), 9.f);
}

INSTANTIATE_TEST_SUITE_P(Stores, SettingsContract, ::testing::Values("sqlite", "memory"));

TEST(SqliteSettings, ValuesSurviveAReopen) {
    TempDir dir;
    {
        auto s = SqliteSettings::Open(dir / "settings.db");
        ASSERT_TRUE(s);
        s->SetString("pp_language", "English");
        s->SetString("unicode", "中文 ✓");
        s->SetInt("pp_sound", 0);
        // 0.3 has no exact binary form, so the exact comparison after the reopen shows that the
        // float is stored without further rounding.
        s->SetFloat("musicVol", 0.3f);
        s->SetString("removed", "x");
        s->Delete("removed");
        ASSERT_TRUE(s->Flush());
    }
    auto s = SqliteSettings::Open(dir / "settings.db");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->GetString("pp_language"), "English");
    EXPECT_EQ(s->GetString("unicode"), "中文 ✓");
    EXPECT_TRUE(s->Has("pp_sound"));
    // The default of 1 tells a stored 0 apart from a missing key.
    EXPECT_EQ(s->GetInt("pp_sound", 1), 0);
    EXPECT_EQ(s->GetFloat("musicVol"), 0.3f);
    EXPECT_FALSE(s->Has("removed"));
}

TEST(SqliteSettings, AProcessKilledWhileWritingLeavesAWholeValue) {
    TempDir dir;
    // At 256 KiB the value is larger than SQLite's biggest page of 64 KiB, so one write spans
    // several pages and a half-finished one would show.
    const std::size_t size = 256 * 1024;
    {
        auto s = SqliteSettings::Open(dir / "settings.db");
        // The store closes at the end of this block because an SQLite connection must not be
        // carried across a fork. The child opens its own.
        s->SetString("big", std::string(size, 'a'));
    }
    // Each round kills a writer at a different point of its loop of large writes.
    for (int round = 1; round <= 5; ++round) {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            auto s = SqliteSettings::Open(dir / "settings.db");
            for (int i = 1;; ++i) {
                // Each write is one repeated letter, and neighbouring writes use different ones:
                // in round 1 they are 'c', 'd', 'e' and so on. A value made of two writes would
                // therefore contain two letters.
                s->SetString("big", std::string(size, static_cast<char>('a' + (i + round) % 26)));
                s->SetInt("count", i);
                // Sent after count has been set to round, so the parent knows that at least that
                // many passes were stored before it kills the child.
                if (i == round) (void)!::write(ready[1], "r", 1); // writes go on until the kill
            }
        }
        char signal;
        // Blocks until the child has reached its pass, so the kill cannot come before the first
        // writes.
        ASSERT_EQ(::read(ready[0], &signal, 1), 1);
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        ::close(ready[0]);
        ::close(ready[1]);

        // The child was reaped above, so no writer is left when the database is opened again.
        auto s = SqliteSettings::Open(dir / "settings.db");
        ASSERT_TRUE(s) << "round " << round;
        std::string value = s->GetString("big");
        ASSERT_EQ(value.size(), size) << "round " << round;
        EXPECT_EQ(value.find_first_not_of(value[0]), std::string::npos) << "a value mixes two writes, round " << round;
        EXPECT_GE(s->GetInt("count"), round) << "a committed write was lost, round " << round;
    }
}

TEST(SqliteSettings, AFileThatIsNoDatabaseIsRefusedAndKept) {
    TempDir dir;
    const std::string junk = "not a database, but someone's data";
    std::ofstream(dir / "settings.db") << junk;
    std::string error;
    EXPECT_EQ(SqliteSettings::Open(dir / "settings.db", &error), nullptr);
    EXPECT_NE(error.find("settings.db"), std::string::npos);
    EXPECT_EQ(ReadFile(dir / "settings.db"), junk);
}

TEST(SettingsCurrent, UsesTheEngineDataFolderUntilReplaced) {
    HarnessDef def;
    def.echoLog = false;
    Harness harness(def);
    Settings::Current().SetString("account", "amy");
    // The default store is backed by a file in the engine's data folder, which exists once a value
    // has been set.
    EXPECT_TRUE(std::filesystem::exists(harness.DataDir() / "settings.db"));

    auto memory = std::make_shared<MemorySettings>();
    Settings::SetCurrent(memory);
    EXPECT_EQ(&Settings::Current(), memory.get());
    EXPECT_EQ(Settings::Current().GetString("account"), "");
    // Null drops the replacement and returns to the default store, where the value set earlier is
    // still found.
    Settings::SetCurrent(nullptr);
    EXPECT_EQ(Settings::Current().GetString("account"), "amy");
    Settings::ResetCurrent();
}

TEST(SettingsCurrent, AnUnusableFolderFallsBackToMemoryAndLogsOutsideTheLock) {
    TempDir dir;
    // A plain file stands where a folder is needed, so no database can be created beneath it.
    std::ofstream(dir / "not-a-folder") << "x";
    Files::SetFallbackDataDir(dir / "not-a-folder");
    // Comes after the folder change, so the next Current() chooses its store again with the new
    // folder.
    Settings::ResetCurrent();
    Log::SetEcho(false);
    std::vector<std::string> errors;
    // A subscriber that reads settings while the failure is reported must not deadlock.
    int token = Log::Subscribe([&](const std::string& text, const std::string&, LogKind kind) {
        if (kind == LogKind::Error) errors.push_back(text + " / " + Settings::Current().GetString("k", "memory"));
    });
    EXPECT_TRUE(Settings::Current().SetString("k", "kept"));
    EXPECT_EQ(Settings::Current().GetString("k"), "kept");
    Log::Unsubscribe(token);
    Log::SetEcho(true);
    // Current() is called several times above, yet the failure is reported once.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("memory only"), std::string::npos);
    // The fallback folder is process-wide too and has to be cleared before the store is reset.
    Files::SetFallbackDataDir({});
    Settings::ResetCurrent();
}

} // namespace
