#include "TempDir.h"

#include "platform/Files.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sys/stat.h>
#include <thread>

using namespace engine;
namespace fs = std::filesystem;

namespace {

TEST(Files, WritesReadsAndCreatesFolders) {
    TempDir dir;
    fs::path nested = dir / "Downloads/sound/a";
    ASSERT_TRUE(Files::CreateDir(nested)) << Files::CreateDir(nested).error;
    EXPECT_TRUE(Files::DirExists(nested));
    EXPECT_TRUE(Files::CreateDir(nested)); // already there

    const Bytes bytes = {0, 1, 2, 0xff, 0};
    ASSERT_TRUE(Files::WriteAllBytes(nested / "x.png", bytes, 0600));
    EXPECT_TRUE(Files::Exists(nested / "x.png"));
    EXPECT_FALSE(Files::Exists(nested)); // a folder is not a file
    FileBytes read = Files::ReadAllBytes(nested / "x.png");
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(read.bytes, bytes);
    struct stat st {};
    ::stat((nested / "x.png").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    ASSERT_TRUE(Files::WriteAllBytes(nested / "x.png", Bytes{}));
    EXPECT_TRUE(Files::ReadAllBytes(nested / "x.png").bytes.empty());
    EXPECT_EQ(std::distance(fs::directory_iterator(nested), fs::directory_iterator()), 1) << "temporary file left";
}

TEST(Files, FailuresComeBackAsErrorsNamingThePath) {
    TempDir dir;
    std::ofstream(dir / "file") << "x";
    struct Case {
        const char* name;
        FileResult result;
    };
    const Case cases[] = {
        {"write into a missing folder", Files::WriteAllBytes(dir / "missing/a.bin", Bytes{1})},
        {"write over a folder", Files::WriteAllBytes(dir.path, Bytes{1})},
        {"folder where a file is", Files::CreateDir(dir / "file/sub")},
        {"empty path", Files::WriteAllBytes("", Bytes{1})},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(c.result.ok) << c.name;
        EXPECT_FALSE(c.result.error.empty()) << c.name;
    }
    EXPECT_NE(cases[0].result.error.find("a.bin"), std::string::npos);
    FileBytes missing = Files::ReadAllBytes(dir / "none");
    EXPECT_FALSE(missing.ok);
    EXPECT_NE(missing.error.find("none"), std::string::npos);
    EXPECT_FALSE(Files::ReadAllBytes(dir.path).ok);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1) << "temporary file left";
}

TEST(Files, AReaderNeverSeesAHalfWrittenFile) {
    TempDir dir;
    fs::path file = dir / "data.bin";
    const Bytes first(128 * 1024, 'a'), second(96 * 1024, 'b');
    ASSERT_TRUE(Files::WriteAllBytes(file, first));
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (!done) {
            FileBytes r = Files::ReadAllBytes(file);
            if (!r.ok || (r.bytes != first && r.bytes != second)) ++torn;
        }
    });
    for (int i = 0; i < 40; ++i) ASSERT_TRUE(Files::WriteAllBytes(file, i % 2 ? first : second));
    done = true;
    reader.join();
    EXPECT_EQ(torn, 0);
}

} // namespace
