// Key play on a desktop: Game 1 played to its result page by arrow keys alone, the result page's
// buttons chosen by arrows, Game 4's lanes by arrows and digits, Game 25's cards by number keys,
// Game 22's slots and tip reached by arrows, key answers that leave the very record and sounds of
// the tap they stand for, the focus mark that follows the keyboard, the key maps by game name,
// and nothing at all on a phone build.
#include "app/games/support/ExpectRecords.h"
#include "app/games/support/GameDataFixture.h"

#include "Scripts/Game/GameKeys.h"
#include "Scripts/Game/GameTraits.h"
#include "Scripts/Game/Game_1.h"
#include "Scripts/Game/Game_10.h"
#include "Scripts/Game/Game_22.h"
#include "Scripts/Game/Game_25.h"
#include "Scripts/Game/Game_4.h"
#include "Scripts/Loading/SceneLoader.h"
#include "Scripts/MessagePanel.h"
#include "Scripts/Utils/KeyFocus.h"
#include "audio/AudioSystem.h"
#include "audio/NullAudioBackend.h"
#include "core/Random.h"
#include "platform/Device.h"
#include "testing/Screenshot.h"
#include "ui/Button.h"

#include <filesystem>
#include <string>
#include <vector>

namespace gametest {
namespace {

using engine::Key;

class KeyPlayTest : public GameDataTest {
protected:
    void TearDown() override {
        engine::Device::Current().SetDesktop(true);
        GameTest::TearDown();
    }

    /// Queues `key` stamped 4 ms into the coming frame (as an event between two frames) and steps
    /// that frame; returns the key's time.
    double PressKey(Key key) {
        const double at = Now() + 0.004;
        engine::InputSystem::Get()->QueueKey(key, false, at);
        harness.StepFrame();
        return at;
    }

    engine::Node* GameNode() const { return Game::self->currentGame->GetNode(); }
    engine::Button* ButtonAt(const std::string& path) const {
        engine::Node* n = GameNode()->FindOrNull(path);
        return n ? n->GetComponent<engine::Button>() : nullptr;
    }
    /// The buttons below the game whose focus mark shows.
    std::vector<engine::Node*> Marked() const {
        std::vector<engine::Node*> out;
        std::function<void(engine::Node*)> walk = [&](engine::Node* n) {
            if (auto* b = n->GetComponent<engine::Button>(); b && b->FocusMarkShown()) out.push_back(n);
            for (const auto& c : n->Children()) walk(c.get());
        };
        walk(GameNode()->Parent());
        walk(Game::self->GetNode()->Parent());
        return out;
    }
    std::vector<std::string> PlayedSounds() const {
        std::vector<std::string> played;
        for (const auto& p : engine::AudioSystem::Get()->Null()->Played()) played.push_back(p.clip);
        return played;
    }
};

Key ArrowOf(Game_1::Direction d) {
    switch (d) {
        case Game_1::Direction::Up: return Key::Up;
        case Game_1::Direction::Down: return Key::Down;
        case Game_1::Direction::Left: return Key::Left;
        default: return Key::Right;
    }
}

TEST_F(KeyPlayTest, Game1PlaysToItsResultPageWithArrowKeysAlone) {
    Game* game = OpenRun(Record(0, 10));
    ASSERT_NE(game, nullptr);
    auto* g = dynamic_cast<Game_1*>(game->currentGame);
    ASSERT_NE(g, nullptr);
    // Keys answer once the screen's transition no longer covers the arrow.
    ASSERT_TRUE(harness.StepUntil([] { return !SceneLoader::AnyCovering(); }, 64 * 3));
    int wrong = 0, checkedUnderBox = 0;
    while (!game->IsRunEnded()) {
        harness.StepSeconds(0.2);
        if (game->IsRunEnded()) break;
        if (game->GetAnswerSize() == 10 && !checkedUnderBox++) {
            // Under a message box (the exit question) the arrows answer nothing.
            MessagePanel::ShowOkCancel("確定嗎？");
            harness.StepSeconds(0.3);
            const std::string before = g->reaction;
            for (Key k : {Key::Up, Key::Down, Key::Left, Key::Right}) PressKey(k);
            EXPECT_EQ(g->reaction, before);
            EXPECT_EQ(game->GetAnswerSize(), 10);
            MessagePanel::CloseAll();
            harness.StepFrame();
            if (game->IsRunEnded()) break;
        }
        auto d = Game_1::Direction(g->currentDirection);
        if (g->currentColor != 0) d = Game_1::Opposite(d);
        const std::string type = g->type, question = g->question;
        const double shown = game->QuestionStartTime();
        const int saved = game->GetAnswerSize();
        // Every fifth question first takes the wrong way: the arrow stays until the right one.
        std::string reaction;
        if (saved % 5 == 4) {
            PressKey(ArrowOf(Game_1::Opposite(d)));
            reaction += Game_1::questionCodes[Game_1::Opposite(d)];
            ++wrong;
            ASSERT_EQ(game->GetAnswerSize(), saved);
        }
        if (game->IsRunEnded()) break;
        const double at = PressKey(ArrowOf(d));
        reaction += Game_1::questionCodes[d];
        ASSERT_GE(game->GetAnswerSize(), saved + 1); // and one more when the clock ran out with it
        const engine::JsonValue& record = game->answerJSONs[std::size_t(saved)];
        EXPECT_EQ(record["type"], type);
        EXPECT_EQ(record["question"], question);
        EXPECT_EQ(record["reaction"], reaction);
        EXPECT_EQ(record["reaction_ms"], Ms(at - shown)); // timed by the key event, not its frame
        EXPECT_EQ(record["success"], true);
    }
    EXPECT_GT(game->rightCount, 20);
    EXPECT_GT(checkedUnderBox, 0);
    EXPECT_EQ(game->wrongCount, wrong);
    ASSERT_TRUE(harness.StepUntil([] { return Game::self->resultPanel.Get()->ActiveInHierarchy(); }, 64 * 15));
    engine::Node* again = Game::self->resultPanel.Get()->Find("Button_Again");
    ASSERT_TRUE(harness.StepUntil([&] { return again->ActiveInHierarchy(); }, 64 * 15));
    // The result page's first button takes Space, and shows that it will.
    harness.StepSeconds(0.5);
    EXPECT_TRUE(again->GetComponent<engine::Button>()->FocusMarkShown());
    const auto dir = std::filesystem::path(TRAIN_BIN_DIR) / ".." / "screenshots" / "keys";
    ASSERT_TRUE(engine::SaveScreenshot(harness.GetEngine(), dir / "focus_result.png"));
    PressKey(Key::Space);
    ASSERT_TRUE(
        harness.StepUntil([&] { return harness.GetEngine().Scenes().IsLoaded(Define::SCENE_GAME_INTRO); }, 64 * 5));
}

TEST_F(KeyPlayTest, OnTheResultPageTheArrowsMoveTheFocusAndSpacePressesTheFocusedButton) {
    ASSERT_NE(OpenRun(Record(0, 2)), nullptr);
    ASSERT_TRUE(harness.StepUntil([] { return Game::self->resultPanel.Get()->ActiveInHierarchy(); }, 64 * 15));
    engine::Node* page = Game::self->resultPanel.Get();
    engine::Node* again = page->Find("Button_Again");
    engine::Node* train = page->Find("Button_Train");
    ASSERT_TRUE(harness.StepUntil(
        [&] {
            return KeyPlay::IsPressable(again->GetComponent<engine::Button>()) &&
                   KeyPlay::IsPressable(train->GetComponent<engine::Button>());
        },
        64 * 15));
    // "Play again" (left) is focused first; the arrows go from one button to the other and stop
    // at the row's ends.
    const struct {
        Key key;
        engine::Node* marked;
    } moves[] = {{Key::Left, again}, {Key::Right, train}, {Key::Right, train}, {Key::Left, again}, {Key::Right, train}};
    for (const auto& m : moves) {
        PressKey(m.key);
        EXPECT_EQ(Marked(), std::vector<engine::Node*>{m.marked}) << int(m.key);
    }
    HomePanel::panelIndex = 0;
    PressKey(Key::Space);
    EXPECT_EQ(HomePanel::panelIndex, 1) << "back to training, the focused button";
    harness.StepSeconds(1);
    EXPECT_FALSE(harness.GetEngine().Scenes().IsLoaded(Define::SCENE_GAME_INTRO));
}

TEST_F(KeyPlayTest, Game22sSlotsAndTipAreReachedByTheArrowsAndTakeEnter) {
    Game_22* g = OpenGame<Game_22>(RecordWithData(21, CatalogueData(21)));
    ASSERT_NE(g, nullptr);
    ASSERT_TRUE(harness.StepUntil([&] { return KeyPlay::IsPressable(g->boxButtons[0]); }, 64 * 10));
    // Box 1 into the first slot by its number, then Up onto that slot and Enter gives it back.
    const std::string character = g->boxCharacters[0];
    PressKey(Key::Digit1);
    ASSERT_EQ(g->topTexts[0]->text, character);
    PressKey(Key::Up);
    EXPECT_EQ(Marked(), std::vector<engine::Node*>{g->topButtons[0]->GetNode()});
    const auto dir = std::filesystem::path(TRAIN_BIN_DIR) / ".." / "screenshots" / "keys";
    ASSERT_TRUE(engine::SaveScreenshot(harness.GetEngine(), dir / "focus_game22_slot.png"));
    PressKey(Key::Return);
    EXPECT_EQ(g->topTexts[0]->text, "");
    EXPECT_EQ(g->boxCharacters[0], character);
    // Down past the boxes reaches the tip button.
    for (int i = 0; i < 4; ++i) PressKey(Key::Down);
    EXPECT_EQ(Marked(), std::vector<engine::Node*>{g->tipButton->GetNode()});
    PressKey(Key::Space);
    EXPECT_EQ(g->tips.size(), 1u);
}

TEST_F(KeyPlayTest, Game4sLanesFollowTheArrowsAndDigitsAsTheyFollowTaps) {
    GameData data = CatalogueRecord(3);
    Game_4* g = OpenGame<Game_4>(data);
    ASSERT_NE(g, nullptr);
    harness.StepSeconds(1);
    const int lanes = g->ShownLaneCount();
    ASSERT_GE(lanes, 2);
    const struct {
        Key key;
        int lane;
    } cases[] = {
        {Key::Right, lanes - 1}, {Key::Left, 0},   {Key::Down, 1}, {Key::Left, 0},
        {Key::Digit2, 1},        {Key::Digit1, 0}, {Key::Up, 0}, // Up has no lane: nothing moves
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.key));
        const std::size_t clicks = PlayedSounds().size();
        PressKey(c.key);
        EXPECT_EQ(g->currentBasketIndex, c.lane);
        EXPECT_EQ(PlayedSounds().size(), clicks + (c.key == Key::Up ? 0 : 1)); // the lane's click
        harness.StepSeconds(0.3);
    }
    // The tap on the lane does the same.
    Tap("Panel_Basket/Button_" + std::to_string(lanes));
    EXPECT_EQ(g->currentBasketIndex, lanes - 1);

    // A phone build takes no keys.
    engine::Device::Current().SetDesktop(false);
    PressKey(Key::Left);
    EXPECT_EQ(g->currentBasketIndex, lanes - 1);
}

TEST_F(KeyPlayTest, Game25sCardsAnswerByNumberKeysInReadingOrder) {
    Game_25* g = OpenGame<Game_25>(CatalogueRecord(24));
    ASSERT_NE(g, nullptr);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(harness.StepUntil([&] { return !g->IsPresenting(); }, 2000));
        const std::vector<int> sequence(g->answerIndexQ.begin(), g->answerIndexQ.end());
        const double start = Game::self->QuestionStartTime();
        const int saved = Game::self->GetAnswerSize();
        std::string digits;
        double last = 0;
        for (int card : sequence) {
            // Card n of the 3 x 3 board (row by row from the top left) is key n.
            ASSERT_EQ(g->cards[std::size_t(card)]->Name(), "Button_" + std::to_string(card + 1));
            last = PressKey(engine::DigitKey(card + 1));
            digits += std::to_string(card + 1);
        }
        ASSERT_EQ(Game::self->GetAnswerSize(), saved + 1);
        const engine::JsonValue& record = Game::self->answerJSONs[std::size_t(saved)];
        EXPECT_EQ(record["reaction"], digits);
        EXPECT_EQ(record["success"], true);
        EXPECT_EQ(record["reaction_ms"], Ms(last - start));
    }
}

/// One answer given by keys or by the tap it stands for.
struct KeyCase {
    const char* name;
    int index;
    /// Keys pressed one frame apart; the last one answers.
    std::vector<Key> keys;
    /// The button the tap presses (below the game); empty: the one the keys focused.
    std::string tapPath;
    /// The record's "variant" setting, when it names one.
    std::string variant = "";
};

/// The catalogue's record of game `index`, its "extra" naming `variant` when one is given.
GameData RecordWithVariant(int index, const std::string& variant) {
    if (variant.empty()) return CatalogueRecord(index);
    engine::JsonValue entry = CatalogueEntry(index);
    auto extra = engine::ParseJson(GameData::FromCatalogueEntry(entry)->Extra().dump());
    engine::JsonValue settings = extra ? *extra : engine::JsonValue::object();
    settings["variant"] = variant;
    entry["extra"] = settings.dump();
    return *GameData::FromCatalogueEntry(entry);
}

TEST_F(KeyPlayTest, AKeyAnswerLeavesTheRecordAndSoundsOfTheTapItStandsFor) {
    const KeyCase cases[] = {
        {"Game 9, the Left arrow", 8, {Key::Left}, "Button_Left"},
        {"Game 10, the third operator", 9, {Key::Digit3}, "Panel_Answer/Button_3"},
        {"Game 2, the second card", 1, {Key::Digit2}, "Panel/Panel_1/Button_2"},
        {"Game 24, the first patch", 23, {Key::Digit1}, "Panel/Button_1"},
        {"Game 19, the Right arrow", 18, {Key::Right}, "Button_Right"},
        {"Game 4's stepwise variant, the Right arrow", 3, {Key::Right}, "Panel_Buttons/Button_Right", "step"},
        {"Game 11, a cell past the ninth by arrows and Enter",
         10,
         {Key::Down, Key::Down, Key::Down, Key::Right, Key::Return},
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string records[2];
        std::vector<std::string> sounds[2];
        std::string focused;
        // A first run makes what lives on between runs, so the two measured ones draw alike.
        ASSERT_NE(OpenRun(RecordWithVariant(c.index, c.variant)), nullptr);
        for (int byKeys = 1; byKeys >= 0; --byKeys) {
            SCOPED_TRACE(byKeys ? "by keys" : "by taps");
            engine::Rng::SeedDefaults(39);
            ASSERT_NE(OpenRun(RecordWithVariant(c.index, c.variant)), nullptr);
            Game* game = Game::self;
            ASSERT_TRUE(harness.StepUntil(
                [&] {
                    auto* b = c.tapPath.empty() ? ButtonAt("Panel/Button_1") : ButtonAt(c.tapPath);
                    return KeyPlay::IsPressable(b); // also: no transition covers it
                },
                64 * 10));
            harness.StepSeconds(0.25);
            const std::size_t soundsBefore = PlayedSounds().size();
            const int saved = game->GetAnswerSize();
            for (std::size_t k = 0; k + 1 < c.keys.size(); ++k) {
                if (byKeys) PressKey(c.keys[k]);
                else harness.StepFrame();
            }
            if (byKeys) {
                const std::vector<engine::Node*> marked = Marked();
                ASSERT_EQ(marked.size(), c.tapPath.empty() ? 1u : 0u);
                if (c.tapPath.empty()) focused = marked[0]->Name();
                harness.StepFrame();
                PressKey(c.keys.back());
            } else {
                Tap(c.tapPath.empty() ? "Panel/" + focused : c.tapPath);
            }
            harness.StepFrame();
            // The saved records, the open question's responses and the counts.
            ASSERT_GT(game->GetAnswerSize() + int(game->currentGame->reaction.size()), saved);
            records[byKeys] = game->answerJSONs.dump() + " open: " + game->currentGame->reaction + " right " +
                              std::to_string(game->rightCount) + " wrong " + std::to_string(game->wrongCount);
            const auto played = PlayedSounds();
            sounds[byKeys].assign(played.begin() + long(soundsBefore), played.end());
        }
        EXPECT_EQ(records[1], records[0]);
        EXPECT_EQ(sounds[1], sounds[0]);
        EXPECT_FALSE(sounds[0].empty());
    }
}

TEST_F(KeyPlayTest, APracticeIsPlayedByKeysThroughItsNextButtonAndThePromptIntoTheExam) {
    Game_10* g = OpenGame<Game_10>(CatalogueRecord(9), GameMode::Practise);
    ASSERT_NE(g, nullptr);
    engine::Node* next = g->GetNode()->Find("Button_Next");
    for (int question = 0; question < 8 && g->GetNode()->ActiveSelf(); ++question) {
        SCOPED_TRACE(question);
        ASSERT_TRUE(harness.StepUntil([&] { return KeyPlay::IsPressable(g->answerBtns[0]); }, 64 * 10));
        if (question % 2 == 0) {
            // Wrong: the right equation and the next button, which Space presses and marks.
            PressKey(engine::DigitKey((g->answerIndex + 1) % 4 + 1));
            ASSERT_TRUE(next->ActiveSelf());
            harness.StepFrame();
            EXPECT_TRUE(next->GetComponent<engine::Button>()->FocusMarkShown());
            PressKey(Key::Space);
            EXPECT_FALSE(next->ActiveSelf());
        } else {
            PressKey(engine::DigitKey(g->answerIndex + 1));
        }
    }
    EXPECT_FALSE(g->GetNode()->ActiveSelf());
    engine::Node* start = Element("Panel_Practise/Card/Button_Start");
    ASSERT_TRUE(harness.StepUntil([&] { return KeyPlay::IsPressable(start->GetComponent<engine::Button>()); }, 64 * 5));
    PressKey(Key::Return);
    EXPECT_EQ(Game::mode, GameMode::Exam);
    ASSERT_TRUE(harness.StepUntil([&] { return g->GetNode()->ActiveSelf(); }, 64 * 10));
}

TEST_F(KeyPlayTest, TheFocusMarkShowsWhileTheKeyboardWasUsedLast) {
    ASSERT_NE(OpenRun(CatalogueRecord(10)), nullptr); // Game 11: sixteen cells
    ASSERT_TRUE(harness.StepUntil([&] { return KeyPlay::IsPressable(ButtonAt("Panel/Button_1")); }, 64 * 10));
    harness.StepFrame();
    EXPECT_TRUE(Marked().empty()); // no key yet
    auto center = [](engine::Node* n) {
        const engine::Rect r = n->WorldRect();
        return engine::Vec2{r.x + r.w / 2, r.y + r.h / 2};
    };
    // The focus starts on the first cell; each arrow moves it to the next cell that way.
    PressKey(Key::Right);
    ASSERT_EQ(Marked().size(), 1u);
    engine::Node* right = Marked()[0];
    const engine::Vec2 first = center(GameNode()->Find("Panel/Button_1"));
    EXPECT_GT(center(right).x, first.x);
    EXPECT_NEAR(center(right).y, first.y, 1);
    PressKey(Key::Down);
    const std::vector<engine::Node*> marked = Marked();
    ASSERT_EQ(marked.size(), 1u);
    EXPECT_LT(center(marked[0]).y, center(right).y);
    EXPECT_NEAR(center(marked[0]).x, center(right).x, 1);
    const auto dir = std::filesystem::path(TRAIN_BIN_DIR) / ".." / "screenshots" / "keys";
    ASSERT_TRUE(engine::SaveScreenshot(harness.GetEngine(), dir / "focus_game11.png"));

    // A press of the mouse hides it; the next key brings it back where it was.
    QueueTouch(engine::InputSystem::TouchEvent::Down, {5, 5}, Now());
    harness.StepFrame();
    QueueTouch(engine::InputSystem::TouchEvent::Up, {5, 5}, Now());
    harness.StepFrame();
    EXPECT_TRUE(Marked().empty());
    PressKey(Key::Up);
    EXPECT_EQ(Marked(), std::vector<engine::Node*>{right});
}

TEST_F(KeyPlayTest, KeyMapsByGameName) {
    const struct {
        const char* name;
        GameKeyMap::Arrows arrows;
        const char* helpKey;
    } cases[] = {
        {"Game_1", GameKeyMap::Arrows::Game, "UIKeys.Swipe"},
        {"Game_4", GameKeyMap::Arrows::Buttons, "UIKeys.Lanes"},
        {"Game_4_2", GameKeyMap::Arrows::Buttons, "UIKeys.LeftRight"},
        {"Game_25", GameKeyMap::Arrows::Focus, "UIKeys.Numbers"},
        {"Game_22", GameKeyMap::Arrows::Focus, "UIKeys.Idiom"},
        {"Game_27", GameKeyMap::Arrows::Focus, "UIKeys.Numbers"},
        {"Game_", GameKeyMap::Arrows::Focus, "UIKeys.Numbers"},
        {"Game_1x", GameKeyMap::Arrows::Focus, "UIKeys.Numbers"},
        {"Main", GameKeyMap::Arrows::Focus, "UIKeys.Numbers"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KeyMapOf(c.name).arrows, c.arrows);
        EXPECT_STREQ(KeyMapOf(c.name).helpKey, c.helpKey);
    }
}

} // namespace
} // namespace gametest
