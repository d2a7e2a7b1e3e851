// Game 4, stepwise variant: Game 4's screen hands over to it by the record's "variant"; whole runs
// played by a scripted player tapping Left and Right, right and wrong, through question timeouts
// and the clock's end; the rows, the scrolling panels and the pools; screenshots in both
// languages.
#include "app/games/support/ExpectRecords.h"
#include "app/games/support/GameFixture.h"

#include "Scripts/GameIntro.h"
#include "Scripts/Game/Game_4.h"
#include "Scripts/Game/Game_4_2.h"
#include "Language/LanguageInfo.h"
#include "Language/LanguageService.h"
#include "audio/AudioSystem.h"
#include "audio/NullAudioBackend.h"
#include "testing/Screenshot.h"

#include <cmath>
#include <filesystem>
#include <set>
#include <string>

namespace gametest {
namespace {

using engine::JsonValue;

/// The catalogue's Game 4 record in `language` with "variant" `variant` (none when empty),
/// `second` seconds and a question time limit of `reaction` seconds.
GameData Record(const std::string& variant, int second = 0, int reaction = 0, const std::string& language = "zh-TW") {
    JsonValue entry = CatalogueEntry(3, language);
    auto extra = engine::ParseJson(GameData::FromCatalogueEntry(entry)->Extra().dump());
    JsonValue settings = extra ? *extra : JsonValue::object();
    if (variant.empty()) settings.erase("variant");
    else settings["variant"] = variant;
    entry["extra"] = settings.dump();
    entry["second"] = second;
    entry["reaction"] = reaction;
    auto data = GameData::FromCatalogueEntry(entry);
    return data ? *data : GameData{};
}

class Game4_2Test : public GameTest {
protected:
    /// Opens a run of `data`; the stepwise game once it has its rows, or nullptr.
    Game_4_2* Open(const GameData& data, GameMode mode = GameMode::Exam) {
        Game::mode = mode;
        if (!OpenRun(data)) return nullptr;
        harness.StepUntil([] { return dynamic_cast<Game_4_2*>(Game::self->currentGame) != nullptr; }, 30);
        g = dynamic_cast<Game_4_2*>(Game::self->currentGame);
        // The screen's opening takes no taps for its first moments.
        if (g) harness.StepSeconds(0.5);
        return g;
    }

    /// Taps Left (0) or Right (1); the tap's release time.
    double TapLane(int lane) { return Tap(lane == 0 ? "Panel_Buttons/Button_Left" : "Panel_Buttons/Button_Right"); }
    /// Steps until both panels rest at their targets.
    void SettleScroll() {
        harness.StepUntil(
            [this] {
                return g->bgs[0]->WorldPosition().y == g->endBgPos[0].y &&
                       g->bgs[1]->WorldPosition().y == g->endBgPos[1].y;
            },
            60);
    }
    static int ObjectLane(const Game_4_2::Question& q) { return q.objects[0].id != 0 ? 0 : 1; }
    static std::string Letter(int lane) { return lane == 0 ? "L" : "R"; }
    float BasketY() const { return g->basket->WorldPosition().y; }

    /// The rows wait one spacing apart from one spacing above the basket, each object in its lane.
    void ExpectRowsInPlace() {
        ASSERT_EQ(g->questionQ.size(), std::size_t(Game_4_2::ROW_COUNT));
        for (std::size_t i = 0; i < g->questionQ.size(); ++i) {
            const auto& q = g->questionQ[i];
            const int lane = ObjectLane(q);
            EXPECT_EQ(q.objects[std::size_t(1 - lane)].id, 0u);
            engine::Node* object = q.objects[std::size_t(lane)].Get();
            ASSERT_NE(object, nullptr);
            EXPECT_TRUE(object->ActiveInHierarchy());
            EXPECT_EQ(q.answerIndex, q.code == "S" ? lane : 1 - lane) << q.code;
            EXPECT_NEAR(object->WorldPosition().y, BasketY() + float(i + 1) * g->offset, 0.01f) << "row " << i;
            EXPECT_FLOAT_EQ(object->WorldPosition().x, g->basketPos[std::size_t(lane)].x);
        }
    }

    /// Answers the lowest row with `wrongs` wrong taps, then the right one, and checks its record.
    void AnswerRow(int wrongs) {
        Game* game = Game::self;
        const Game_4_2::Question row = g->questionQ.front();
        const std::size_t records = game->answerJSONs.size();
        const double start = game->QuestionStartTime();
        std::string reaction;
        for (int i = 0; i < wrongs; ++i) {
            TapLane(1 - row.answerIndex);
            reaction += Letter(1 - row.answerIndex);
            ASSERT_EQ(game->answerJSONs.size(), records) << "a wrong tap saves nothing";
            ASSERT_EQ(g->questionQ.front().objects, row.objects) << "the row stays";
        }
        const float panelTarget = g->endBgPos[0].y;
        const double up = TapLane(row.answerIndex);
        reaction += Letter(row.answerIndex);
        ASSERT_EQ(game->answerJSONs.size(), records + 1);
        const int ms = Ms(up - start);
        const JsonValue expected = {
            {"level", 0},           {"level_value", 0}, {"type", row.code},  {"question", Letter(ObjectLane(row))},
            {"reaction", reaction}, {"index", records}, {"reaction_ms", ms}, {"average_ms", ms / (wrongs + 1)},
            {"count", wrongs + 1},  {"success", true}};
        EXPECT_EQ(game->answerJSONs.back().dump(), expected.dump());
        // The basket stepped into the lane; the field scrolls down by one row.
        EXPECT_FLOAT_EQ(g->basket->WorldPosition().x, g->basketPos[std::size_t(row.answerIndex)].x);
        const float jump = g->startBgPos.y - g->endBgY;
        const float moved = panelTarget - g->endBgPos[0].y;
        EXPECT_TRUE(std::abs(moved - g->offset) < 0.01f || std::abs(moved - (g->offset - jump)) < 0.01f) << moved;
        SettleScroll();
        ExpectRowsInPlace();
    }

    static std::filesystem::path ShotDir() {
        return std::filesystem::path(TRAIN_BIN_DIR) / ".." / "screenshots" / "game4_2";
    }
    void Shoot(const std::string& name) {
        EXPECT_TRUE(engine::SaveScreenshot(harness.GetEngine(), ShotDir() / (name + ".png"))) << name;
    }

    Game_4_2* g = nullptr;
};

TEST_F(Game4_2Test, GameFoursScreenOpensTheVariantTheRecordNames) {
    const struct {
        const char* variant;
        bool step;
    } cases[] = {{"step", true}, {"falling", false}, {"", false}, {"sideways", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variant);
        ASSERT_NE(OpenRun(Record(c.variant)), nullptr);
        harness.StepFrames(5);
        GameBase* current = Game::self->currentGame;
        EXPECT_EQ(dynamic_cast<Game_4_2*>(current) != nullptr, c.step);
        EXPECT_EQ(dynamic_cast<Game_4*>(current) != nullptr, !c.step);
        Game_4* falling = harness.GetEngine().Scenes().FindFirst<Game_4>(true);
        ASSERT_NE(falling, nullptr);
        // The falling game stands aside hidden and idle: no objects.
        EXPECT_EQ(falling->GetNode()->ActiveSelf(), !c.step);
        if (c.step) {
            EXPECT_TRUE(falling->questionQ.empty());
            EXPECT_EQ(g = dynamic_cast<Game_4_2*>(current), current);
            EXPECT_EQ(g->questionQ.size(), std::size_t(Game_4_2::ROW_COUNT));
        }
    }
}

TEST_F(Game4_2Test, TheIntroductionShowsTheHelpOfTheVariantTheRecordNames) {
    const struct {
        const char* variant;
        const char* picture;
    } cases[] = {
        {"step", "Sprites/help/help_4_1_step"}, {"falling", "Sprites/help/help_4_1"}, {"", "Sprites/help/help_4_1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variant);
        ASSERT_TRUE(harness.Boot(Define::SCENE_GAME_INTRO));
        SystemManager::Instance()->SetGameData(Record(c.variant));
        EXPECT_EQ(GameIntro::HelpPicturePath(3, 1, "Chinese"), c.picture);
        EXPECT_EQ(GameIntro::HelpPicturePath(3, 1, "English"), std::string(c.picture) + "_en");
        const bool step = std::string(c.variant) == "step";
        EXPECT_EQ(GameIntro::HelpText(3, 1).find("籃子走進") != std::string::npos, step) << GameIntro::HelpText(3, 1);
    }
}

TEST_F(Game4_2Test, AnExamOfRightAndWrongTapsSavesEachRowOnceThenTheClockEndsIt) {
    ASSERT_NE(Open(Record("step", 30, 2)), nullptr);
    Game* game = Game::self;
    EXPECT_EQ(g->offset, 384.f);
    ExpectRowsInPlace();
    // A row's time limit passes without an answer: nothing is saved and the row stays.
    const auto waiting = g->questionQ.front().objects;
    harness.StepSeconds(2.5);
    EXPECT_TRUE(game->answerJSONs.empty());
    EXPECT_EQ(g->questionQ.front().objects, waiting);

    PlayScript("0102003010", [&](char wrongs) { AnswerRow(wrongs - '0'); });
    const auto sounds = engine::AudioSystem::Get()->Null()->Played();
    int rights = 0, wrongs = 0;
    for (const auto& s : sounds) {
        rights += s.clip == Define::soundFiles[Define::Right];
        wrongs += s.clip == Define::soundFiles[Define::Wrong];
    }
    EXPECT_EQ(rights, 10);
    EXPECT_EQ(wrongs, 7);
    EXPECT_FALSE(game->IsRunEnded()) << "wrong taps never end the run";

    // The clock ends the run with the lowest row pending, after a wrong tap on it.
    const Game_4_2::Question pending = g->questionQ.front();
    TapLane(1 - pending.answerIndex);
    harness.StepUntil([game] { return game->IsRunEnded(); }, 64 * 40);
    ASSERT_TRUE(game->IsRunEnded());
    ASSERT_EQ(game->answerJSONs.size(), 11u);
    const JsonValue expected = ClosedRecord(0, 0, pending.code, Letter(ObjectLane(pending)), "*", 10);
    EXPECT_EQ(game->answerJSONs.back().dump(), expected.dump());
    const int before = int(g->questionQ.size());
    TapLane(pending.answerIndex);
    EXPECT_EQ(game->answerJSONs.size(), 11u) << "no answers after the end";
    EXPECT_EQ(int(g->questionQ.size()), before);
}

TEST_F(Game4_2Test, LongRunsKeepFourRowsOnLeapfroggingPanelsFromSmallPools) {
    ASSERT_NE(Open(Record("step")), nullptr);
    std::set<engine::NodeId> objects;
    bool leapt[2] = {false, false};
    const float top = g->startBgPos.y;
    for (int i = 0; i < 60; ++i) {
        SCOPED_TRACE("answer " + std::to_string(i));
        // Rows answered faster than their fade: the fading objects still go back to the pools.
        TapLane(g->questionQ.front().answerIndex);
        if (i % 3 == 0) SettleScroll();
        for (int p = 0; p < 2; ++p)
            if (g->endBgPos[std::size_t(p)].y > top - g->offset * 1.5f && i > 0) leapt[p] = true;
        for (const auto& q : g->questionQ) objects.insert(q.objects[std::size_t(ObjectLane(q))].id);
    }
    SettleScroll();
    ExpectRowsInPlace();
    EXPECT_TRUE(leapt[0] && leapt[1]) << "each panel went back above the other";
    EXPECT_EQ(Game::self->answerJSONs.size(), 60u);
    // Per kind: four rows, one fading, two pooled before reuse.
    EXPECT_LE(objects.size(), 14u);
    harness.StepSeconds(1);
    for (const auto& pool : g->objectQ)
        for (const auto& o : pool) EXPECT_FALSE(o->ActiveSelf());
}

TEST_F(Game4_2Test, ScreensMidExamAndInPracticeModeInBothLanguages) {
    for (const char* language : {"Chinese", "English"}) {
        for (GameMode mode : {GameMode::Exam, GameMode::Practise}) {
            const std::string name = std::string(mode == GameMode::Exam ? "exam" : "practise") +
                                     (std::string(language) == "English" ? "_en" : "");
            SCOPED_TRACE(name);
            ASSERT_TRUE(Lang::Instance()->LoadAsset(language));
            LanguageService::Instance().SetLanguage(LanguageInfo(language));
            const bool english = std::string(language) == "English";
            ASSERT_NE(Open(Record("step", 90, 0, english ? "en" : "zh-TW"), mode), nullptr);
            for (int i = 0; i < 3; ++i) {
                TapLane(g->questionQ.front().answerIndex);
                SettleScroll();
            }
            // A wrong tap on the row, then the right one: the field mid-scroll, its object fading.
            TapLane(1 - g->questionQ.front().answerIndex);
            harness.StepSeconds(1);
            TapLane(g->questionQ.front().answerIndex);
            harness.StepFrames(3);
            Shoot(name);
            if (mode == GameMode::Practise) {
                EXPECT_FALSE(Game::self->IsRunEnded()) << "practice mode plays on like the exam";
            }
            EXPECT_EQ(Game::self->answerJSONs.size(), 4u);
        }
    }
}

} // namespace
} // namespace gametest
