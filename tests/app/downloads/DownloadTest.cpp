/*
 * Exercises picture downloads from file name to finished sprite, against a scripted fetch service
 * and a real folder on disk. A request first looks for a copy in the cache or the download folder,
 * and goes to the network when there is none. The callback gets an empty string for success and an
 * error text otherwise, so the tests tell "no answer yet" apart by using an optional or a call
 * count. Several tests also compare the full list of files, which catches anything written in the
 * wrong place. Saving textures and clearing child nodes are covered at the end.
 */
#include "app/downloads/AppServicesFixture.h"

#include "Scripts/Utils/CacheManager.h"
#include "core/Node.h"
#include "platform/Settings.h"
#include "gfx/Sprite.h"

#include <optional>

namespace {

using engine::FetchKind;
using engine::FetchResult;

class DownloadTest : public AppServicesTest {
protected:
    /// Starts a download and steps until its callback ran; nullopt when it never did.
    std::optional<std::string> Download(const std::string& url, int maxFrames = 60) {
        // Stays empty until the callback runs, because the empty string already means success.
        std::optional<std::string> error;
        utils->DownloadAndSaveImage(url, [&](const std::string& e) { error = e; });
        StepUntil([&] { return error.has_value(); }, maxFrames);
        return error;
    }
};

// The name is what follows the last slash, so "../../x.png" gives "x.png". Nothing is left after a
// trailing slash, and "." and ".." name folders. Backslashes and control characters are refused
// outright, not stripped.
TEST(DownloadFileName, KeepsOnlyTheLastPathComponentAndRefusesNamesThatCannotBeFiles) {
    const struct {
        const char* url;
        std::optional<std::string> name;
    } cases[] = {
        {"shape.png", "shape.png"},
        {"https://files.test/files/game/shape.png", "shape.png"},
        {"../../x.png", "x.png"},
        {"/etc/passwd", "passwd"},
        {"", std::nullopt},
        {"https://files.test/files/", std::nullopt},
        {".", std::nullopt},
        {"files/..", std::nullopt},
        {"..\\..\\x.png", std::nullopt},
        {"a\tb.png", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(Utils::DownloadFileName(c.url), c.name) << c.url;
    // The length is passed because a plain literal would end at the NUL. The seven bytes are x,
    // NUL and "y.png".
    EXPECT_EQ(Utils::DownloadFileName(std::string("x\0y.png", 7)), std::nullopt) << "NUL inside";
}

TEST_F(DownloadTest, SavesThePictureAsPngInTheDownloadFolderAndNowhereElse) {
    // The address keeps the dots as given, while the file on disk gets just the last component.
    fakes.fetch->ScriptBytes(std::string(FILE_URL) + "../../x.png", Png(6, 4));

    ASSERT_EQ(Download("../../x.png"), "");

    EXPECT_EQ(FilesUnderDataDir(), std::vector<std::string>{"Downloads/x.png"});
    // One folder above the data folder is outside the listing, so it is checked separately.
    EXPECT_FALSE(std::filesystem::exists(harness.DataDir().parent_path() / "x.png"));
    const engine::FileBytes saved = engine::Files::ReadAllBytes(Downloads() / "x.png");
    std::shared_ptr<engine::Texture> texture = engine::Texture::FromPng(saved.bytes);
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->Width(), 6);
    EXPECT_EQ(texture->Height(), 4);
}

// Three ways to need no request: an empty address, a file in the download folder and a sprite
// cached under its full address.
TEST_F(DownloadTest, AnythingAlreadyThereAnswersAtOnceWithoutARequest) {
    ASSERT_TRUE(engine::Files::WriteAllBytes(Downloads() / "here.png", Png(2, 2)));
    CacheManager::Instance()->SetObject(std::string(FILE_URL) + "cached.png",
                                        engine::Sprite::FromTexture(engine::Texture::Solid(2, 2, {})));

    for (const std::string& url : {std::string(""), std::string("here.png"), std::string(FILE_URL) + "cached.png"}) {
        std::optional<std::string> error;
        utils->DownloadAndSaveImage(url, [&](const std::string& e) { error = e; });
        // No frame is stepped before this check, so a callback that came later would fail it.
        EXPECT_EQ(error, "") << "'" << url << "' calls back inside the call";
    }
    EXPECT_TRUE(fakes.fetch->Requested().empty());
}

TEST_F(DownloadTest, FailuresAreRetriedOnlyForConnectionAndHttpErrorsAndReported) {
    // Connection and HTTP errors use up all attempts. A bad address and a body that is not a
    // picture would fail the same way again, so they are requested once.
    const struct {
        FetchResult result;
        int requests;
    } cases[] = {
        {{FetchKind::ConnectionError, 0, "Cannot connect", {}}, Utils::DOWNLOAD_ATTEMPTS},
        {{FetchKind::HttpError, 404, "", {}}, Utils::DOWNLOAD_ATTEMPTS},
        {{FetchKind::ProtocolError, 0, "Bad address", {}}, 1},
        {{FetchKind::Success, 200, "", {'n', 'o', 'p', 'e'}}, 1}, // not a picture
    };
    int n = 0;
    for (const auto& c : cases) {
        // A new name for each case keeps the request counts and the files of the cases apart.
        const std::string name = "fail" + std::to_string(n++) + ".png";
        fakes.fetch->Script(std::string(FILE_URL) + name, c.result);
        const std::optional<std::string> error = Download(name);
        ASSERT_TRUE(error.has_value()) << name;
        EXPECT_NE(*error, "") << name;
        EXPECT_EQ(fakes.fetch->RequestCount(std::string(FILE_URL) + name), c.requests) << name;
        EXPECT_FALSE(engine::Files::Exists(Downloads() / name)) << name;
    }
}

TEST_F(DownloadTest, NamesThatCannotBeFilesFailWithoutARequest) {
    for (const std::string name : {"dir/", "..", "..\\x.png"}) {
        // value_or turns a callback that never ran into "", so silence fails here just as a
        // reported success would.
        EXPECT_NE(Download(name).value_or(""), "") << name;
    }
    EXPECT_TRUE(fakes.fetch->Requested().empty());
    EXPECT_EQ(FilesUnderDataDir(), std::vector<std::string>{});
}

TEST_F(DownloadTest, ADownloadThatRunsOutOfTimeReportsTimeoutClosesTheOverlayAndShowsTheText) {
    const std::string address = std::string(FILE_URL) + "slow.png";
    fakes.fetch->ScriptBytes(address, Png(2, 2));
    // The scripted answer is a good picture, but it is held back, so running out of time is the
    // only way this download can end.
    fakes.fetch->Hold(address);
    LoadingPanel::Show();
    // Half-second frames cover the time limit in few steps.
    harness.Clock().SetFrameSeconds(0.5f);

    int calls = 0;
    std::string error;
    utils->DownloadAndSaveImage("slow.png", [&](const std::string& e) {
        ++calls;
        error = e;
    });
    // Stops one second short of the limit, where nothing may be reported yet. The next two seconds
    // pass it by one.
    harness.StepSeconds(Define::DOWNLOAD_TIMEOUT - 1);
    EXPECT_EQ(calls, 0);
    harness.StepSeconds(2);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(error, Utils::DOWNLOAD_TIMEOUT_ERROR);
    EXPECT_FALSE(LoadingPanel::IsShow());
    // Back to normal frame length before BoxText(), which steps frames of its own to let the box
    // come up.
    harness.Clock().SetFrameSeconds(1.f / 60.f);
    EXPECT_EQ(BoxText(), TIMEOUT_TEXT);

    fakes.fetch->ReleaseAll(); // a late answer changes nothing
    harness.StepFrames(3);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(engine::Files::Exists(Downloads() / "slow.png"));
}

TEST_F(DownloadTest, LoadImageFindsThePictureInTheCacheTheFolderOrAtItsAddress) {
    // Each callback adds one entry, a null one included, so the size tells how many loads have
    // answered so far.
    std::vector<std::shared_ptr<engine::Sprite>> got;
    auto keep = [&](std::shared_ptr<engine::Sprite> s) { got.push_back(std::move(s)); };

    utils->LoadImage("unknown.png", keep);
    harness.StepFrames(3);
    EXPECT_TRUE(got.empty()) << "a key without a stored address never calls back";

    // From the download folder, then from the cache once the file is gone.
    engine::Settings::Current().SetString(Utils::ImageSettingKey("local.png"), std::string(FILE_URL) + "local.png");
    ASSERT_TRUE(engine::Files::WriteAllBytes(Downloads() / "local.png", Png(8, 5)));
    utils->LoadImage("local.png", keep);
    // The file is on disk, so the callback has run by the time LoadImage() returns.
    ASSERT_EQ(got.size(), 1u);
    ASSERT_TRUE(got[0]);
    EXPECT_EQ(got[0]->PixelSize(), (engine::Vec2{8, 5}));
    EXPECT_EQ(got[0]->pivot, (engine::Vec2{0.5f, 0.5f}));
    // With the file gone, a second answer can come only from the cache, and it must be the very
    // same sprite.
    std::filesystem::remove(Downloads() / "local.png");
    utils->LoadImage("local.png", keep);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1], got[0]);

    // Not downloaded yet: from its address; a damaged copy counts as absent.
    const std::string remote = std::string(FILE_URL) + "remote.png";
    engine::Settings::Current().SetString(Utils::ImageSettingKey("remote.png"), remote);
    // The file exists but does not decode. It must not block the download, and the 3 by 7 size
    // below proves that the picture came from the address.
    ASSERT_TRUE(engine::Files::WriteAllText(Downloads() / "remote.png", "damaged"));
    fakes.fetch->ScriptBytes(remote, Png(3, 7));
    utils->LoadImage("remote.png", keep);
    ASSERT_TRUE(StepUntil([&] { return got.size() == 3; }, 10));
    ASSERT_TRUE(got[2]);
    EXPECT_EQ(got[2]->PixelSize(), (engine::Vec2{3, 7}));
    // The sprite is cached under the short key that was asked for.
    EXPECT_EQ(CacheManager::Instance()->GetObject<engine::Sprite>("remote.png"), got[2]);

    // Unreachable: passed on as none after the retries.
    engine::Settings::Current().SetString(Utils::ImageSettingKey("gone.png"), std::string(FILE_URL) + "gone.png");
    utils->LoadImage("gone.png", keep);
    // The callback still runs after the last attempt, so a caller waiting for the picture is not
    // left hanging.
    ASSERT_TRUE(StepUntil([&] { return got.size() == 4; }, 20));
    EXPECT_EQ(got[3], nullptr);
    EXPECT_EQ(fakes.fetch->RequestCount(std::string(FILE_URL) + "gone.png"), Utils::DOWNLOAD_ATTEMPTS);
}

TEST_F(DownloadTest, SaveTextureToFileWritesAPngUnderTheAddressesFileName) {
    bool saved = false;
    Utils::SaveTextureToFile(engine::Texture::Solid(5, 5, {}), "https://elsewhere.test/a/b/pic.png",
                             [&] { saved = true; });
    // A name that cannot be a file and a missing texture both end without a callback, so these two
    // would fail the test if they reported a save.
    Utils::SaveTextureToFile(engine::Texture::Solid(5, 5, {}), "bad\\name.png", [&] { FAIL(); });
    Utils::SaveTextureToFile(nullptr, "none.png", [&] { FAIL(); });
    // The success callback is given two frames to arrive.
    harness.StepFrames(2);
    EXPECT_TRUE(saved);
    EXPECT_EQ(FilesUnderDataDir(), std::vector<std::string>{"Downloads/pic.png"});
    EXPECT_TRUE(engine::Texture::FromPng(engine::Files::ReadAllBytes(Downloads() / "pic.png").bytes));
}

TEST_F(DownloadTest, RemoveAllChildDestroysAtOnceAllButTheIgnoredChildren) {
    auto parent = std::make_unique<engine::Node>("List");
    engine::Node* kept = parent->CreateChild("Header");
    parent->CreateChild("Row1");
    parent->CreateChild("Row2");
    // No frame is stepped before the count, so the rows must be gone when the call returns. The
    // ignored child keeps its identity, not just its name.
    Utils::RemoveAllChild(parent.get(), {kept});
    ASSERT_EQ(parent->ChildCount(), 1u);
    EXPECT_EQ(parent->Child(0), kept);
    Utils::RemoveAllChild(parent.get());
    EXPECT_EQ(parent->ChildCount(), 0u);
    // A null parent is accepted and does nothing.
    Utils::RemoveAllChild(nullptr);
}

} // namespace
