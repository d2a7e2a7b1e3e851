// Game 22: the data reader, the second tip's excluded slot, whole exams with right answers,
// corrections and tips to the clock with every record checked field by field, the boxes of a
// question (distinct, the idiom's own characters in its right boxes), idioms with repeated
// characters, groups too small for eleven extra boxes, the "no_gamedata" exit, and screenshots.
#include "app/games/support/ExpectRecords.h"
#include "app/games/support/GameDataFixture.h"
#include "app/games/support/GameShots.h"

#include "Scripts/Game/Game_22.h"
#include "ui/Button.h"
#include "ui/Image.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace gametest {
namespace {

using engine::JsonValue;

// Checks Game_22 first through its static functions ParseWords and ExcludedTipSlot, then as a
// running game driven by taps and simulated time. A question has fifteen boxes and four slots:
// answerIndexs gives the right box for each slot and userAnswerIndexs the box now in it, negative
// when the slot is empty. PlayOne checks the fresh boxes, fills the slots, waits for the next
// idiom and returns the record the game should have saved. The tests gather these records and
// compare them with answerJSONs, so Open must run first and the calls must follow the game's own
// order.
constexpr int GAME_INDEX = 21;

// The outer array must hold at least one usable idiom; a group that is absent or no object just
// stays empty. In the mixed case the first group loses the idiom whose description is a number,
// "M" gives nothing and the third keeps both, hence 1, 0, 2. For a refused text only the first
// size is read.
TEST(Game22Data, ReadsTheGroupsAndRefusesDataWithoutAUsableIdiom) {
    const struct {
        const char* name;
        const char* json;
        std::array<int, 3> sizes; // {-1, ...}: refused
    } cases[] = {
        {"not JSON", "[", {-1, 0, 0}},
        {"an object", R"({"一心一意":"x"})", {-1, 0, 0}},
        {"an empty array", "[]", {-1, 0, 0}},
        {"only short idioms", R"([{"一心":"x"},{},{}])", {-1, 0, 0}},
        {"three groups", R"([{"一心一意":"a"},{"三心二意":"b","半途而廢":"c"},{"自言自語":"d"}])", {1, 2, 1}},
        {"one group, a non-object and a bad description",
         R"([{"一心一意":"a","五顏六色":3},"M",{"人山人海":"e","大吃一驚":"f"}])",
         {1, 0, 2}},
        {"longer idioms keep their first four characters", R"([{"一不做二不休":"g"}])", {1, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto lists = Game_22::ParseWords(c.json);
        if (c.sizes[0] < 0) {
            EXPECT_FALSE(lists.has_value());
            continue;
        }
        ASSERT_TRUE(lists.has_value());
        for (int g = 0; g < 3; ++g) EXPECT_EQ(int((*lists)[std::size_t(g)].size()), c.sizes[std::size_t(g)]) << g;
    }
    const auto longer = Game_22::ParseWords(R"([{"一不做二不休":"g"}])");
    // Each element holds one whole character, not one byte, so the six characters of 一不做二不休 are
    // cut after 二.
    EXPECT_EQ((*longer)[0][0].chars, (std::array<std::string, 4>{"一", "不", "做", "二"}));
    EXPECT_EQ((*longer)[0][0].desc, "g");
    const auto catalogue = Game_22::ParseWords(CatalogueData(GAME_INDEX));
    ASSERT_TRUE(catalogue.has_value());
    // Tied to the catalogue's data, as is the length of questionIndexList in the exam test; both
    // change with the number of usable idioms.
    EXPECT_EQ((*catalogue)[0].size() + (*catalogue)[1].size() + (*catalogue)[2].size(), 81u);
}

// Slots count from 0 here, and a result of 0 means that nothing is excluded. The first slot's
// state plays no part: with slots 0 and 1 empty the result is 1. Two empty slots among 1 to 3
// exclude nothing, while all three empty exclude 3. The tips string counts from 1, so index 3 is
// the digit '4' there.
TEST(Game22Tips, TheSecondTipExcludesTheOnlyEmptyOfSlotsTwoToFour) {
    const struct {
        std::array<bool, 4> empty;
        int excluded;
    } cases[] = {
        {{false, false, false, false}, 0}, {{true, true, false, false}, 1}, {{false, false, true, false}, 2},
        {{false, false, false, true}, 3},  {{false, true, true, false}, 0}, {{false, true, false, true}, 0},
        {{false, false, true, true}, 0},   {{false, true, true, true}, 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Game_22::ExcludedTipSlot(c.empty), c.excluded)
            << c.empty[0] << c.empty[1] << c.empty[2] << c.empty[3];
}

class Game22Test : public GameDataTest {
protected:
    Game_22* Open(const GameData& data) {
        records = 0;
        g = OpenGame<Game_22>(data);
        harness.StepSeconds(0.7); // the screen's fade-in takes the first taps
        return g;
    }

    void TapBox(int b) { Tap("Panel/Button_" + std::to_string(b + 1)); }
    // Gives a filled slot's box back, unless a tip filled the slot.
    double TapSlot(int s) { return Tap("Button_" + std::to_string(s + 1)); }
    std::string SlotText(int s) const { return g->topTexts[std::size_t(s)]->text; }
    // The four slots run together, so an empty result means that all of them are empty.
    std::string Slots() const { return SlotText(0) + SlotText(1) + SlotText(2) + SlotText(3); }
    /// A box holding none of the idiom's characters.
    int OtherBox() const {
        // Boxes without a character are passed over because tapping one does nothing. The result
        // is -1 when there is no such box, which TapBox does not check for.
        for (int b = 0; b < Game_22::BOX_COUNT; ++b)
            if (!g->boxCharacters[std::size_t(b)].empty() &&
                std::count(g->current.chars.begin(), g->current.chars.end(), g->boxCharacters[std::size_t(b)]) == 0)
                return b;
        return -1;
    }
    /// A box that still shows `character`.
    int BoxWith(const std::string& character) const {
        // Returns the first match. In 一心一意 the first and third slots both need a 一, so playing it
        // through this search relies on a used box having given up its character.
        for (int b = 0; b < Game_22::BOX_COUNT; ++b)
            if (g->boxCharacters[std::size_t(b)] == character) return b;
        return -1;
    }

    /// The open question's boxes: fifteen characters, distinct but for the idiom's repeats, the
    /// idiom's in their right boxes, the description shown.
    void ExpectBoxesFit() {
        std::map<std::string, int> seen;
        for (const std::string& c : g->boxCharacters) {
            EXPECT_FALSE(c.empty());
            ++seen[c];
        }
        // An idiom's character must appear as often as the idiom uses it, and any other character
        // once. For 一心一意, 一 is expected twice, 心 once, and a foreign character max(1, 0) = 1 time.
        for (const auto& [c, n] : seen)
            EXPECT_EQ(n, std::max<long>(1, std::count(g->current.chars.begin(), g->current.chars.end(), c))) << c;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(g->boxCharacters[std::size_t(g->answerIndexs[std::size_t(i)])], g->current.chars[std::size_t(i)]);
        EXPECT_EQ(g->descText->text, g->current.desc);
        EXPECT_EQ(g->question, g->current.word);
        // Holds only before the first tap or tip, so this check has to open the question.
        EXPECT_EQ(Slots(), "");
    }

    /// Plays one idiom: R the right boxes in order; W a wrong fourth box, given back, then the
    /// right one; 1 a tip first; 2 two tips first. Returns the record it must leave.
    JsonValue PlayOne(char what) {
        Game* game = Game::self;
        harness.StepSeconds(0.3);
        const double start = game->QuestionStartTime();
        ExpectBoxesFit();
        const std::size_t saved = game->answerJSONs.size();
        const std::string type = g->type, question = g->question;
        // Counts the times all four slots were filled, not the taps: 2 when a wrong fourth box is
        // corrected, otherwise 1. Tips do not add to it.
        int responses = 1;
        double end = 0;
        if (what == '1' || what == '2') {
            // `end` is overwritten by each later tap, so what remains is the time of the box that
            // completes the idiom.
            end = Tap("Button_Tip");
            if (what == '2') end = Tap("Button_Tip");
            EXPECT_EQ(int(g->tips.size()), what - '0');
            // The first tip goes to slot 1, whose digit is '1'; the digits follow the order of the
            // tips.
            EXPECT_EQ(g->tips[0], '1');
        }
        const std::string tips = g->tips.empty() ? "0" : g->tips;
        for (int s = 0; s < 4; ++s) {
            // Slots a tip has filled are skipped. After the tips "13" only slots 2 and 4 are left
            // to tap.
            if (g->userAnswerIndexs[std::size_t(s)] >= 0) continue;
            if (s == 3 && what == 'W') {
                TapBox(OtherBox());
                // With all four slots filled no slot is open, which currentTopIndex shows as -1.
                // Giving the fourth box back makes slot 3 the open one, and the next box goes
                // there.
                EXPECT_EQ(g->currentTopIndex, -1);
                EXPECT_EQ(game->answerJSONs.size(), saved); // wrong: the slots stay
                TapSlot(3);
                EXPECT_EQ(SlotText(3), "");
                EXPECT_EQ(g->currentTopIndex, 3);
                responses = 2;
            }
            end = Tap("Panel/Button_" + std::to_string(BoxWith(g->current.chars[std::size_t(s)]) + 1));
        }
        EXPECT_EQ(game->answerJSONs.size(), saved + 1);
        // The question is emptied as soon as the idiom is solved and stays so during the pause.
        // That is why `question` was copied earlier and why its text can show below when the next
        // idiom arrives.
        EXPECT_TRUE(g->question.empty());
        EXPECT_EQ(g->topButtons[0]->GetNode()->GetComponent<engine::Image>()->color, g->bgColors[1]);
        EXPECT_FALSE(g->boxButtons[0]->IsInteractable());
        EXPECT_FALSE(g->tipButton->IsInteractable());
        // At 1.45 s the pause must still be on and at 1.55 s it must be over, which brackets the
        // 1.5 s from both sides.
        harness.StepSeconds(1.45);
        EXPECT_TRUE(g->question.empty()); // the next idiom comes 1.5 s after the right answer
        harness.StepSeconds(0.1);
        EXPECT_FALSE(g->question.empty());
        const int ms = Ms(end - start);
        // The average is an integer division by the number of full answers: 3001 ms with one
        // correction gives 3001 / 2 = 1500. An idiom solved without tips carries "0" in param_1,
        // not an empty text.
        return {{"level", 0},         {"level_value", 0},   {"type", type},      {"question", question},
                {"param_1", tips},    {"index", records++}, {"reaction_ms", ms}, {"average_ms", ms / responses},
                {"count", responses}, {"success", true}};
    }

    Game_22* g = nullptr;
    // The index the next record should carry; Open sets it back to 0 and each PlayOne uses one up.
    int records = 0;
};

TEST_F(Game22Test, AnExamRunsToTheClockWithCorrectionsAndTips) {
    ASSERT_NE(Open(RecordWithData(GAME_INDEX, CatalogueData(GAME_INDEX))), nullptr);
    Game* game = Game::self;
    ASSERT_EQ(g->questionIndexList.size(), 81u);
    std::vector<JsonValue> expected;
    std::set<std::string> asked;
    const std::string script = "RW1R2RRWR1RRRRWRR2RRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRR";
    std::size_t step = 0;
    // An idiom takes at least 0.3 + 1.45 + 0.1 = 1.85 s. Starting the last one with more than 4 s
    // left keeps enough time for the two boxes placed in the open idiom afterwards.
    while (game->gameTime > 4 && step < script.size()) {
        SCOPED_TRACE("idiom " + std::to_string(step));
        EXPECT_TRUE(asked.insert(g->current.word).second); // every idiom once
        expected.push_back(PlayOne(script[step++]));
        ASSERT_FALSE(HasFatalFailure());
    }
    EXPECT_GT(step, 40u);
    // The n-th record belongs to the n-th letter of the script, so the letters tell how many tips
    // each should hold. The first tip is fixed, but the second may fall on any of the other three
    // slots.
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const std::string tips = expected[i]["param_1"].get<std::string>();
        if (script[i] == '1') {
            EXPECT_EQ(tips, "1");
        }
        if (script[i] == '2') {
            EXPECT_TRUE(tips == "12" || tips == "13" || tips == "14") << tips;
        }
    }
    // The open idiom, two boxes in, is saved when the clock runs out.
    harness.StepSeconds(0.3);
    const std::string type = g->type, question = g->question;
    TapBox(g->answerIndexs[0]);
    TapBox(OtherBox());
    harness.StepUntil([&] { return game->IsRunEnded(); }, 64 * 10);
    ASSERT_TRUE(game->IsRunEnded());
    // Two filled slots are not an answer: the record has zero times and a count of -1, as if
    // nothing had been tapped.
    expected.push_back({{"level", 0},
                        {"level_value", 0},
                        {"type", type},
                        {"question", question},
                        {"param_1", "0"},
                        {"index", records++},
                        {"reaction_ms", 0},
                        {"average_ms", 0},
                        {"count", -1},
                        {"success", false}});
    ExpectRecords(game->answerJSONs, expected);
}

TEST_F(Game22Test, RepeatedCharactersCountInEitherOrder) {
    // Each idiom repeats a character; the groups give the eleven other boxes.
    const std::string data =
        R"([{"一模一樣":"a","念念不忘":"b","人山人海":"c"},{"三心二意":"d","五顏六色":"e","七上八下":"f"},)"
        R"({"半途而廢":"g","東張西望":"h","手忙腳亂":"i","千方百計":"j"}])";
    GameData record = RecordWithData(GAME_INDEX, data);
    ASSERT_NE(Open(record), nullptr);
    int checked = 0;
    // Three of the ten idioms repeat a character, 一模一樣, 念念不忘 and 人山人海. Ten questions are enough to
    // meet them all as long as none comes twice, and the loop ends once the third has been
    // checked.
    for (int q = 0; q < 10 && checked < 3; ++q) {
        harness.StepSeconds(0.3);
        const auto& chars = g->current.chars;
        int i = -1, j = -1;
        // Finds the first two equal positions: 0 and 1 for 念念不忘, 0 and 2 for 人山人海. The break
        // leaves the inner loop and the test on `i` ends the outer one.
        for (int a = 0; a < 4 && i < 0; ++a)
            for (int b = a + 1; b < 4; ++b)
                if (chars[std::size_t(a)] == chars[std::size_t(b)]) {
                    i = a;
                    j = b;
                    break;
                }
        const std::size_t saved = Game::self->answerJSONs.size();
        std::array<int, 4> order = g->answerIndexs;
        if (i >= 0) {
            SCOPED_TRACE(g->current.word);
            ASSERT_EQ(g->answerSameIndexList.size(), 1u);
            // Swaps the boxes of the two equal characters. For 人山人海, right boxes 5, 2, 9, 0 become
            // 9, 2, 5, 0. The slots read the same, so the game must list this order as its one
            // alternative and accept it when tapped.
            std::swap(order[std::size_t(i)], order[std::size_t(j)]);
            EXPECT_EQ(g->answerSameIndexList[0], order);
            ++checked;
        }
        for (int b : order) TapBox(b);
        EXPECT_EQ(Game::self->answerJSONs.size(), saved + 1) << Slots();
        harness.StepSeconds(1.6);
    }
    EXPECT_EQ(checked, 3);
}

TEST_F(Game22Test, TipsRevealRightCharactersAndStayPut) {
    ASSERT_NE(Open(RecordWithData(GAME_INDEX, CatalogueData(GAME_INDEX))), nullptr);
    for (int q = 0; q < 12; ++q) {
        SCOPED_TRACE("idiom " + std::to_string(q));
        harness.StepSeconds(0.3);
        // A wrong box in slot 1, the right one in slot 2, slots 3 and 4 as the case asks.
        TapBox(OtherBox());
        TapBox(g->answerIndexs[1]);
        // Odd rounds leave slots 3 and 4 empty, so the second tip is free to take either. In even
        // rounds a tip in slot 4 would complete the idiom by itself.
        if (q % 2 == 0) TapBox(g->answerIndexs[2]); // only slot 4 empty: the second tip never takes it
        Tap("Button_Tip");
        EXPECT_EQ(SlotText(0), g->current.chars[0]); // the wrong box went back, the tip put the right one
        EXPECT_EQ(g->topTexts[0]->color, g->colors[1]);
        EXPECT_EQ(SlotText(1), g->current.chars[1]);
        TapSlot(0); // a tip's slot cannot be emptied
        EXPECT_EQ(SlotText(0), g->current.chars[0]);
        Tap("Button_Tip");
        ASSERT_EQ(g->tips.size(), 2u);
        if (q % 2 == 0) {
            EXPECT_NE(g->tips[1], '4') << g->tips;
        }
        EXPECT_FALSE(g->tipButton->IsInteractable());
        const std::string tips = g->tips;
        Tap("Button_Tip"); // a third is ignored
        EXPECT_EQ(g->tips, tips);
        const std::size_t saved = Game::self->answerJSONs.size();
        for (int s = 0; s < 4; ++s)
            if (g->userAnswerIndexs[std::size_t(s)] < 0) TapBox(BoxWith(g->current.chars[std::size_t(s)]));
        // Fatal, because the next check reads the record at index `saved`.
        ASSERT_EQ(Game::self->answerJSONs.size(), saved + 1);
        EXPECT_EQ(Game::self->answerJSONs[saved]["param_1"], tips);
        harness.StepSeconds(1.6);
    }
}

TEST_F(Game22Test, SmallGroupsDrawTheOtherBoxesFromTheOtherGroupsAndTinyDataLeavesBoxesEmpty) {
    ASSERT_NE(Open(RecordWithData(
                  GAME_INDEX, R"([{"一心一意":"a"},{"三心二意":"b","半途而廢":"c"},{"五顏六色":"d","七上八下":"e"}])")),
              nullptr);
    for (int q = 0; q < 5; ++q) {
        harness.StepSeconds(0.3);
        std::set<std::string> distinct(g->boxCharacters.begin(), g->boxCharacters.end());
        const std::set<std::string> own(g->current.chars.begin(), g->current.chars.end());
        // Fifteen boxes less one for each repeat inside the idiom: 一心一意 has three different
        // characters, so 15 - 1 = 14 are expected, and an idiom without repeats gives 15.
        EXPECT_EQ(distinct.size(), 15u - (4u - own.size())) << g->current.word;
        EXPECT_EQ(distinct.count(""), 0u);
        // answerIndexs can be walked while tapping because the next idiom, with its own boxes,
        // comes only 1.5 s after the last tap.
        for (int b : g->answerIndexs) TapBox(b);
        harness.StepSeconds(1.6);
    }
    ASSERT_NE(Open(RecordWithData(GAME_INDEX, R"([{"一心一意":"a"},{},{}])")), nullptr);
    harness.StepSeconds(0.3);
    // The only idiom fills four boxes and no other idiom can supply characters, so 15 - 4 = 11
    // stay empty.
    EXPECT_EQ(std::count(g->boxCharacters.begin(), g->boxCharacters.end(), ""), 11);
    TapBox(BoxWith("")); // an empty box does nothing
    EXPECT_EQ(Slots(), "");
    for (int b : g->answerIndexs) TapBox(b);
    EXPECT_EQ(Game::self->answerJSONs.size(), 1u);
    harness.StepSeconds(1.6);
    EXPECT_EQ(g->question, "一心一意"); // the list starts over
}

TEST_F(Game22Test, MissingDataLeavesWithTheNoGameDataMessage) { ExpectNoGameDataExit<Game_22>(GAME_INDEX, ""); }
TEST_F(Game22Test, DataThatIsNoArrayLeavesWithTheNoGameDataMessage) {
    ExpectNoGameDataExit<Game_22>(GAME_INDEX, R"({"一心一意":"a"})");
}
// Shows that a well-formed array is not enough: a two-character idiom, an empty group and a text
// in place of a group leave nothing to ask.
TEST_F(Game22Test, DataWithoutAUsableIdiomLeavesWithTheNoGameDataMessage) {
    ExpectNoGameDataExit<Game_22>(GAME_INDEX, R"([{"一心":"a"},{},"L"])");
}

TEST_F(Game22Test, Screenshots) {
    for (const std::string language : {"Chinese", "English"}) {
        SCOPED_TRACE(language);
        ScreenLanguage words(language);
        ASSERT_NE(
            Open(RecordWithData(GAME_INDEX, CatalogueData(GAME_INDEX), ScreenLanguage::CatalogueLanguage(language))),
            nullptr);
        harness.StepSeconds(0.3);
        // The tip fills slot 1, so the box tapped next goes to slot 2, the first one still open.
        Tap("Button_Tip");
        TapBox(g->answerIndexs[1]);
        harness.StepSeconds(0.3);
        SaveShot(harness, "game22", "exam_tip_" + language);
        EXPECT_EQ(g->tipButton->GetNode()->Find("Text")->GetComponent<engine::Text>()->text,
                  language == "English" ? "Tip" : "提示");
        // Slot 3 gets a wrong character and slot 4 its right one, giving a full but wrong answer
        // for the second shot. Emptying slot 3 reopens just that slot, so a single box then solves
        // the idiom for the third.
        TapBox(OtherBox());
        TapBox(g->answerIndexs[3]);
        harness.StepSeconds(0.3);
        SaveShot(harness, "game22", "exam_wrong_" + language);
        TapSlot(2);
        TapBox(g->answerIndexs[2]);
        harness.StepSeconds(0.3);
        SaveShot(harness, "game22", "exam_right_" + language);
    }
}

} // namespace
} // namespace gametest
