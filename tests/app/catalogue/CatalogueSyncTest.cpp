/*
 * Checks the catalogue synchronisation against scripted replies: one "update" answer over the fake
 * HTTP service and the picture downloads over the fake fetch service. Most cases call Sync(),
 * which runs the whole start-up until the sign-in step; others pass an answer straight to
 * HandleResponse() when only its parsing matters. Results are read from three places: the stored
 * settings, which the next start will use, the SystemManager, which holds the data in use, and the
 * message box. Settings that a case needs are written before the synchronisation runs.
 */
#include "app/downloads/AppServicesFixture.h"

#include "Scripts/CatalogueSync.h"
#include "Scripts/Network/Restful.h"
#include "Scripts/Utils/Lang.h"
#include "Scripts/Utils/SystemManager.h"
#include "Scripts/Utils/Utils.h"
#include "platform/Settings.h"

namespace {

using engine::FakeHttpReply;
using engine::FetchKind;
using engine::JsonValue;

// Two games made to differ: the first has rules as text and an empty picture name between two real
// ones, the second has numeric fields and no pictures.
const char* const GAMES = R"([
  {"group_index": 0, "index": 0, "caption": "Arrows", "level": "5", "threshold": " 10 , 7 ",
   "image": ["a.png", "", "b.png"]},
  {"group_index": 1, "index": 1, "caption": "Cards", "sort": 2, "status": 10, "reaction": 1.5,
   "second": 60, "color": ["#FFFFFF"], "text": ["x"], "image": []}
])";

class CatalogueSyncTest : public AppServicesTest {
protected:
    void SetUp() override {
        AppServicesTest::SetUp();
        Restful::Instance();
    }
    void TearDown() override {
        // Requests still under way get up to about two seconds to finish before the base class
        // takes the services down.
        for (int i = 0; i < 2000 && Restful::Instance() && Restful::Instance()->PendingCount() > 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        AppServicesTest::TearDown();
    }

    engine::Settings& Stored() { return engine::Settings::Current(); }
    static JsonValue Games() { return JsonValue::parse(GAMES); }
    // A successful answer with the versions g1 and e1. A given field replaces one of the same
    // name, and without fields it is the answer for an unchanged catalogue.
    static JsonValue Answer(JsonValue fields = JsonValue::object()) {
        JsonValue answer = {{"errcode", 0}, {"data_versions", {"g1", "e1"}}};
        for (auto& [key, value] : fields.items()) answer[key] = value;
        return answer;
    }
    void ScriptPictures() {
        fakes.fetch->ScriptBytes(std::string(FILE_URL) + "a.png", Png(4, 4));
        fakes.fetch->ScriptBytes(std::string(FILE_URL) + "b.png", Png(2, 3));
    }

    /// Runs the synchronisation against `answer`; returns whether the sign-in step ran.
    bool Sync(const JsonValue& answer, int maxFrames = 300) {
        fakes.http->Script("update", FakeHttpReply::Status(200, answer.dump()));
        // Kept in a member so that the object outlives this call while its requests and downloads
        // are still being answered.
        sync = CatalogueSync::Create();
        sync->Run([this] { ++signIns; });
        StepUntil([this] { return signIns > 0; }, maxFrames);
        // Two more frames give a wrong second sign-in the chance to show. The counter is not reset
        // here, so a test that calls this again would have to set it to 0 first.
        harness.StepFrames(2);
        return signIns == 1;
    }
    JsonValue SentBody() {
        const auto sent = fakes.http->RequestsTo("update");
        // Gives a null value when nothing was sent, so a comparison fails plainly instead of
        // reading the end of an empty list.
        return sent.empty() ? JsonValue() : JsonValue::parse(sent.back().body);
    }
    std::vector<std::string> Fetched() const { return fakes.fetch->Requested(); }

    std::shared_ptr<CatalogueSync> sync;
    int signIns = 0;
};

TEST_F(CatalogueSyncTest, AFirstStartCachesTheCatalogueAndDownloadsItsPicturesInOrder) {
    ScriptPictures();
    Stored().SetString(Define::PP_ChallengeIndexs, "3-4-5");

    ASSERT_TRUE(Sync(Answer({{"games", Games()}})));

    // Nothing is stored yet, and the empty version text splits into one empty entry, not into an
    // empty list.
    EXPECT_EQ(SentBody(), JsonValue::parse(R"({"version": "", "data_versions": [""]})"));
    // The empty name between the two pictures is skipped, and the order of the catalogue is kept.
    EXPECT_EQ(Fetched(), (std::vector<std::string>{std::string(FILE_URL) + "a.png", std::string(FILE_URL) + "b.png"}));
    EXPECT_TRUE(engine::Files::Exists(Downloads() / "a.png"));
    EXPECT_TRUE(engine::Files::Exists(Downloads() / "b.png"));
    EXPECT_EQ(Stored().GetString(Utils::ImageSettingKey("a.png")), std::string(FILE_URL) + "a.png");
    // The list of versions is stored as one text joined by commas, which the next start splits
    // again for its request.
    EXPECT_EQ(Stored().GetString(Define::PP_DataVersion), "g1,e1");
    EXPECT_EQ(Stored().GetString(Define::PP_GameData), Games().dump());
    // A new list of games makes the stored challenge "3-4-5" out of date, so it is cleared; an
    // answer without games leaves it alone.
    EXPECT_EQ(Stored().GetString(Define::PP_ChallengeIndexs), "");

    const GameData arrows = SystemManager::Instance()->GetGameData(0);
    EXPECT_EQ(arrows.caption, "Arrows");
    EXPECT_EQ(arrows.images, (std::vector<std::string>{"a.png", "b.png"}));
    const GameData cards = SystemManager::Instance()->GetGameData(1);
    EXPECT_EQ(cards.status, 10);
    EXPECT_FLOAT_EQ(cards.reaction, 1.5f);
    EXPECT_EQ(MessagePanel::QueueCount(), 0u);
}

TEST_F(CatalogueSyncTest, ACachedStartUsesTheStoredCatalogueAndDownloadsNothing) {
    Stored().SetString(Define::PP_DataVersion, "g1,e1");
    Stored().SetString(Define::PP_GameData, Games().dump());
    Stored().SetString(Define::PP_GameExtra, R"([{"index": 1, "data": "{\"rows\":2}"}])");
    Stored().SetString(Define::PP_SloganData, R"(["Keep going"])");
    Stored().SetString(Define::PP_ChallengeIndexs, "3-4-5");

    // The answer has no games, extras or slogans, so all three must come from the settings, and no
    // picture is asked for.
    ASSERT_TRUE(Sync(Answer()));

    EXPECT_EQ(SentBody()["data_versions"], JsonValue({"g1", "e1"}));
    EXPECT_TRUE(Fetched().empty());
    EXPECT_EQ(SystemManager::Instance()->GetGameData(0).caption, "Arrows");
    // The extra's data is JSON packed in a string, and it is handed on as that text without being
    // parsed into fields.
    EXPECT_EQ(SystemManager::Instance()->GetGameData(1).dataJSON, R"({"rows":2})");
    EXPECT_EQ(SystemManager::Instance()->sloganList, std::vector<std::string>{"Keep going"});
    EXPECT_EQ(Stored().GetString(Define::PP_ChallengeIndexs), "3-4-5") << "the day's challenge stays";
}

TEST_F(CatalogueSyncTest, AFailedDownloadSkipsTheRestClearsTheDataVersionsAndStillSignsIn) {
    // The second picture would succeed if it were asked for, so the count of 0 requests shows that
    // the first failure ended the downloads.
    fakes.fetch->ScriptBytes(std::string(FILE_URL) + "b.png", Png(2, 3));
    fakes.fetch->Script(std::string(FILE_URL) + "a.png", {FetchKind::HttpError, 500, "HTTP 500", {}});

    ASSERT_TRUE(Sync(Answer({{"games", Games()}})));

    EXPECT_EQ(fakes.fetch->RequestCount(std::string(FILE_URL) + "b.png"), 0);
    // Without stored versions the next start sends an empty one, as on a first start, so the
    // catalogue does not count as up to date while pictures are lacking.
    EXPECT_EQ(Stored().GetString(Define::PP_DataVersion), "");
    EXPECT_FALSE(Stored().Has("a.png"));
    EXPECT_EQ(BoxText(), Lang::getString(CatalogueSync::DOWNLOAD_FAILED_KEY));
    EXPECT_EQ(SystemManager::Instance()->GetGameData(0).caption, "Arrows") << "the catalogue is in use anyway";
}

TEST_F(CatalogueSyncTest, ADownloadThatRunsOutOfTimeShowsTimeoutAndTheStartUpGoesOn) {
    ScriptPictures();
    // The held request gets no answer, so only the time limit can end it. Frames of one second
    // keep the number of steps small, and twice the limit leaves room for the rest of the
    // start-up.
    fakes.fetch->Hold(std::string(FILE_URL) + "a.png");
    harness.Clock().SetFrameSeconds(1.f);

    ASSERT_TRUE(Sync(Answer({{"games", Games()}}), 2 * Define::DOWNLOAD_TIMEOUT));
    harness.Clock().SetFrameSeconds(1.f / 60.f);

    EXPECT_EQ(fakes.fetch->RequestCount(std::string(FILE_URL) + "b.png"), 0);
    EXPECT_EQ(Stored().GetString(Define::PP_DataVersion), "");
    EXPECT_EQ(BoxText(), TIMEOUT_TEXT);
    // Two messages are queued: the timeout text comes first, and the general download failure
    // shows only after it is confirmed.
    PressBoxOk();
    EXPECT_EQ(BoxText(), Lang::getString(CatalogueSync::DOWNLOAD_FAILED_KEY));
}

TEST_F(CatalogueSyncTest, ARefusedUpdateShowsItsMessageStopsAndQuitsOnOk) {
    Stored().SetString(Define::PP_DataVersion, "g1,e1");
    fakes.http->Script("update", FakeHttpReply::NoConnection());
    // Sync() waits for the sign-in step, which must not come here, so the run is started by hand
    // and the wait ends at the message box.
    sync = CatalogueSync::Create();
    sync->Run([this] { ++signIns; });
    StepUntil([] { return MessagePanel::QueueCount() > 0; }, 300);

    EXPECT_EQ(BoxText(), "Busy");
    harness.StepFrames(30);
    EXPECT_EQ(signIns, 0) << "no sign-in step: it would clear a stored login while offline";
    // The stored versions survive a failed connection, so the cached catalogue still counts as
    // current at the next start.
    EXPECT_EQ(Stored().GetString(Define::PP_DataVersion), "g1,e1");
    PressBoxOk();
    EXPECT_EQ(fakes.device->QuitCount(), 1);
}

// The answer brings an empty list of games, and the cache is in turn empty, cut off, a list
// without games, and an object where a list is needed. The versions of the answer must not be
// stored, or a later start would look up to date without a catalogue.
TEST_F(CatalogueSyncTest, WithoutAnyUsableCatalogueTheCrashTextShowsAndTheAppQuits) {
    for (const char* cached : {"", "{broken", "[]", R"({"index": 0})"}) {
        SCOPED_TRACE(cached);
        signIns = 0;
        Stored().SetString(Define::PP_GameData, cached);
        sync = CatalogueSync::Create();
        sync->HandleResponse(Answer({{"games", JsonValue::array()}}));
        EXPECT_EQ(signIns, 0);
        EXPECT_EQ(Stored().GetString(Define::PP_DataVersion), "");
        EXPECT_EQ(BoxText(), CRASH_TEXT);
        // Closes this case's box and lets two frames pass, so the next case reads its own message
        // and not this one.
        MessagePanel::CloseAll();
        harness.StepFrames(2);
    }
}

TEST_F(CatalogueSyncTest, NewExtrasWithoutDataKeepTheCachedOnesAndUnknownGamesAreSkipped) {
    Stored().SetString(Define::PP_GameExtra,
                       R"([{"index": 0, "data": "{\"old\":0}"}, {"index": 1, "data": "{\"old\":1}"}])");
    // After parsing, the new data still has a backslash before each quote. Game 0 gets it without
    // them, as {"new":0}, while the settings keep the text as the server sent it.
    const JsonValue extras = JsonValue::parse(R"([{"index": 0, "data": "{\\\"new\\\":0}"}, {"index": 1}])");

    ASSERT_TRUE(Sync(Answer({{"games", Games()}, {"game_extras", extras}})));

    EXPECT_EQ(SystemManager::Instance()->GetGameData(0).dataJSON, R"({"new":0})");
    // The new entry for game 1 has no data, so its cached data is filled in, both in use and in
    // the stored list.
    EXPECT_EQ(SystemManager::Instance()->GetGameData(1).dataJSON, R"({"old":1})");
    EXPECT_EQ(JsonValue::parse(Stored().GetString(Define::PP_GameExtra)),
              JsonValue::parse(R"([{"index": 0, "data": "{\\\"new\\\":0}"}, {"index": 1, "data": "{\"old\":1}"}])"));

    // An extra for a game the catalogue lacks must not land on game 0 (an empty record has index 0).
    sync = CatalogueSync::Create();
    sync->HandleResponse(Answer({{"game_extras", JsonValue::parse(R"([{"index": 30, "data": "{}"}])")}}));
    EXPECT_EQ(SystemManager::Instance()->GetGameData(0).caption, "Arrows");
    // The stored extra for game 0 is not carried over either: cached data only fills entries that
    // the new list names, and this list names game 30 alone.
    EXPECT_EQ(SystemManager::Instance()->GetGameData(0).dataJSON, "");
    EXPECT_EQ(SystemManager::Instance()->gameDataDict.count(30), 0u);
}

// Broken cached texts are treated as absent. The new extra for game 1 is still used, the slogans
// stay empty, and the sign-in step runs.
TEST_F(CatalogueSyncTest, AFreshInstallWithExtrasAndDamagedCachesStillStarts) {
    ScriptPictures();
    Stored().SetString(Define::PP_GameExtra, "not json");
    Stored().SetString(Define::PP_SloganData, "[\"cut");

    ASSERT_TRUE(
        Sync(Answer({{"games", Games()}, {"game_extras", JsonValue::parse(R"([{"index": 1, "data": "[1]"}])")}})));

    EXPECT_EQ(SystemManager::Instance()->GetGameData(1).dataJSON, "[1]");
    EXPECT_TRUE(SystemManager::Instance()->sloganList.empty());
}

// A single number is the count with rule 0, so "5" gives 0 and 5. Two numbers are rule and count
// with spaces ignored, so " 10 , 7 " gives 10 and 7. Anything incomplete or not a number gives 0
// for both, as "3," does.
TEST_F(CatalogueSyncTest, LevelAndThresholdTextsGiveTheRuleAndTheCount) {
    const struct {
        const char* text;
        int rule, count;
    } cases[] = {{"5", 0, 5}, {" 10 , 7 ", 10, 7}, {"3,", 0, 0}, {"many", 0, 0}, {"", 0, 0}};
    for (const auto& c : cases) {
        // Drops the data of the previous text, so a case cannot pass on values left over from the
        // one before.
        harness.RestartEngine();
        JsonValue games = JsonValue::parse(R"([{"group_index": 0, "index": 4, "caption": "Eggs"}])");
        games[0]["level"] = c.text;
        games[0]["threshold"] = c.text;
        sync = CatalogueSync::Create();
        sync->HandleResponse(Answer({{"games", games}}));
        const GameData data = SystemManager::Instance()->GetGameData(4);
        EXPECT_EQ(data.caption, "Eggs") << c.text;
        EXPECT_EQ(data.levelRule, c.rule) << c.text;
        EXPECT_EQ(data.level, c.count) << c.text;
        EXPECT_EQ(data.thresholdRule, c.rule) << c.text;
        EXPECT_EQ(data.threshold, c.count) << c.text;
    }
}

// The stored language selects the links with "tw" or "en" in their key, and the number in the key
// is one above the index: link_tw_4 lands at index 3. A link that the server does not send stays
// empty, with no fallback to the other language.
TEST_F(CatalogueSyncTest, ServerValuesSlogansAndTheMenuLinksOfTheStoredLanguage) {
    const JsonValue systems = JsonValue::parse(R"([
      {"key": "link_tw_1", "value": "https://tw.test/1"}, {"key": "link_tw_4", "value": "https://tw.test/4"},
      {"key": "link_en_1", "value": "https://en.test/1"}, {"key": "notification_train", "value": "3"}])");
    for (const auto& [language, first, fourth] : {std::tuple{"Chinese", "https://tw.test/1", "https://tw.test/4"},
                                                  std::tuple{"English", "https://en.test/1", ""}}) {
        harness.RestartEngine();
        Stored().SetString(Define::PP_Language, language);
        sync = CatalogueSync::Create();
        sync->HandleResponse(Answer({{"games", JsonValue::parse(R"([{"index": 0, "caption": "A"}])")},
                                     {"systems", systems},
                                     {"slogans", {"One", "Two"}}}));
        EXPECT_EQ(sync->MenuLinks()[0], first) << language;
        EXPECT_EQ(sync->MenuLinks()[1], "") << language;
        EXPECT_EQ(sync->MenuLinks()[3], fourth) << language;
        // The server sends every value as text, and GetInt turns "3" into the number 3.
        EXPECT_EQ(SystemManager::Instance()->GetInt("notification_train", 0), 3);
        EXPECT_EQ(SystemManager::Instance()->sloganList, (std::vector<std::string>{"One", "Two"}));
    }
    EXPECT_EQ(Stored().GetString(Define::PP_SloganData), R"(["One","Two"])");
}

TEST_F(CatalogueSyncTest, PictureNamesFromTheServerNeverWriteOutsideTheDownloadFolder) {
    const std::string traversal = std::string(FILE_URL) + "../../x.png";
    // Both addresses have a picture ready, so a name that got through would really leave a file
    // for the checks below to find.
    fakes.fetch->ScriptBytes(traversal, Png(2, 2));
    fakes.fetch->ScriptBytes(std::string(FILE_URL) + "..\\evil.png", Png(2, 2));
    JsonValue games = JsonValue::parse(R"([{"index": 0, "caption": "A", "image": ["../../x.png", "..\\evil.png"]}])");

    ASSERT_TRUE(Sync(Answer({{"games", games}})));

    // Of "../../x.png" only the last part names the file, so it lands in the download folder,
    // while its setting is still stored under the full name from the server.
    EXPECT_EQ(FilesUnderDataDir(), std::vector<std::string>{"Downloads/x.png"});
    EXPECT_EQ(Stored().GetString(Utils::ImageSettingKey("../../x.png")), traversal);
    // A name with a backslash is refused before anything is requested.
    EXPECT_EQ(fakes.fetch->RequestCount(std::string(FILE_URL) + "..\\evil.png"), 0);
    EXPECT_EQ(Stored().GetString(Define::PP_DataVersion), "") << "the refused name counts as a failed download";
}

// The pictures are named like the app's own settings. Their addresses are stored under the key
// that ImageSettingKey makes from the name, so the language, the versions and the sound switch
// keep their values.
TEST_F(CatalogueSyncTest, PictureNamesCannotOverwriteTheAppsSettings) {
    Stored().SetString(Define::PP_Language, "English");
    const char* names[] = {Define::PP_Language, Define::PP_DataVersion, Define::PP_Sound};
    JsonValue games = JsonValue::parse(R"([{"index": 0, "caption": "A", "image": []}])");
    for (const char* name : names) {
        fakes.fetch->ScriptBytes(std::string(FILE_URL) + name, Png(2, 2));
        games[0]["image"].push_back(name);
    }

    ASSERT_TRUE(Sync(Answer({{"games", games}})));

    EXPECT_EQ(Stored().GetString(Define::PP_Language), "English");
    // The versions are stored only when all the downloads succeeded, so this also shows that the
    // three odd names were accepted as pictures.
    EXPECT_EQ(Stored().GetString(Define::PP_DataVersion), "g1,e1");
    // The sound switch was not stored before, so reading the fallback value 1 fits a setting that
    // the download left alone.
    EXPECT_EQ(Stored().GetInt(Define::PP_Sound, 1), 1);
    for (const char* name : names) {
        EXPECT_EQ(Stored().GetString(Utils::ImageSettingKey(name)), std::string(FILE_URL) + name) << name;
    }
}

} // namespace
