// The string table loader: languages, missing keys, duplicates, bad XML, switching and inner text.
#include "Scripts/Utils/Lang.h"
#include "testing/Harness.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// "timeout" is in both languages with different texts, which shows which one is active; "only_zh"
// is absent from English, which shows whether texts of the previous language linger.
const char* const TWO_LANGUAGES = R"(<?xml version="1.0" encoding="utf-8"?>
<lang>
  <Chinese>
    <string name="timeout">連線逾時</string>
    <string name="only_zh">只有中文</string>
  </Chinese>
  <English>
    <string name="timeout">Timed out</string>
  </English>
</lang>)";

class LangTest : public ::testing::Test {
protected:
    // Counts the error entries logged so far in the test that match the fragment. The count is
    // cumulative, so the exact numbers expected below also prove that a message was not logged
    // more often than intended.
    std::size_t ErrorsWith(std::string_view fragment) const {
        return harness.LogsWith(engine::LogKind::Error, fragment).size();
    }

    engine::Harness harness{{.echoLog = false}};
};

// The second document is well formed but has only Chinese, so asking for English fails after the
// old texts are already gone. Neither the new document's "a" nor the earlier "timeout" can be
// found, yet isLoad() keeps its value.
TEST_F(LangTest, AMissingLanguageLeavesEveryLookupEmpty) {
    Lang* lang = Lang::Instance();
    ASSERT_TRUE(lang->setLanguage(TWO_LANGUAGES, "Chinese"));
    EXPECT_FALSE(lang->setLanguage(R"(<lang><Chinese><string name="a">甲</string></Chinese></lang>)", "English"));
    EXPECT_EQ(ErrorsWith("The specified language does not exist: English"), 1u);
    EXPECT_EQ(Lang::getString("a"), "");
    EXPECT_EQ(Lang::getString("timeout"), "") << "the previous language's texts were dropped";
    EXPECT_TRUE(lang->isLoad()) << "the earlier successful load still counts";
}

// Two lookups must give two log entries, so a missing key is not remembered and silenced after the
// first report.
TEST_F(LangTest, AMissingKeyReturnsEmptyAndLogsOnEveryCall) {
    ASSERT_TRUE(Lang::Instance()->setLanguage(TWO_LANGUAGES, "English"));
    EXPECT_EQ(Lang::getString("only_zh"), "");
    EXPECT_EQ(Lang::getString("only_zh"), "");
    EXPECT_EQ(ErrorsWith("The specified string does not exist: only_zh"), 2u);
    EXPECT_EQ(Lang::getString("timeout"), "Timed out");
}

// A failed load is not rolled back: entries before the repeated name remain usable and those after
// it are never read.
TEST_F(LangTest, ADuplicateNameStopsTheLoadAtThatElement) {
    Lang* lang = Lang::Instance();
    EXPECT_FALSE(lang->setLanguage(R"(<lang><English>
        <string name="first">1</string><string name="dup">2</string>
        <string name="dup">3</string><string name="after">4</string></English></lang>)",
                                   "English"));
    // Holds only if no load has succeeded before in this test, because an earlier success would
    // keep isLoad() true.
    EXPECT_FALSE(lang->isLoad());
    EXPECT_EQ(ErrorsWith("'dup' twice in English"), 1u);
    EXPECT_EQ(Lang::getString("first"), "1");
    EXPECT_EQ(Lang::getString("dup"), "2") << "the first text of the name stays";
    EXPECT_EQ(Lang::getString("after"), "");
}

// Brackets the nesting limit without fixing its value: 64 levels must load and give the inner
// text, while 200000 must be refused with an error naming the entry.
TEST_F(LangTest, MarkupNestedTooDeeplyStopsTheLoadInsteadOfOverflowingTheStack) {
    Lang* lang = Lang::Instance();
    const auto table = [](int depth) {
        std::string inner;
        for (int i = 0; i < depth; ++i) inner += "<b>";
        inner += "x";
        for (int i = 0; i < depth; ++i) inner += "</b>";
        return "<lang><English><string name=\"ok\">1</string><string name=\"deep\">" + inner +
               "</string></English></lang>";
    };
    ASSERT_TRUE(lang->setLanguage(table(64), "English"));
    EXPECT_EQ(Lang::getString("deep"), "x");
    EXPECT_FALSE(lang->setLanguage(table(200000), "English"));
    EXPECT_EQ(ErrorsWith("nests markup too deeply under 'deep'"), 1u);
    EXPECT_EQ(Lang::getString("ok"), "1") << "the entries before it stay, as with a duplicate name";
}

// Unlike a missing language, a document that cannot be parsed is rejected before the current texts
// are touched, so the English table stays in use.
TEST_F(LangTest, TextThatIsNotXmlChangesNothing) {
    Lang* lang = Lang::Instance();
    ASSERT_TRUE(lang->setLanguage(TWO_LANGUAGES, "English"));
    EXPECT_FALSE(lang->setLanguageWeb("<lang><English><string name=", "English"));
    EXPECT_EQ(ErrorsWith("not valid XML"), 1u);
    EXPECT_EQ(Lang::getString("timeout"), "Timed out");
    EXPECT_TRUE(lang->isLoad());
}

// Returning to Chinese after English shows that a switch replaces the table completely in either
// direction. The last load repeats this with the web flag set, and "only_zh" must again be gone.
TEST_F(LangTest, SwitchingLanguagesBackAndForthGivesEachLanguagesTexts) {
    Lang* lang = Lang::Instance();
    for (const auto& [language, expected] :
         {std::pair{"Chinese", "連線逾時"}, std::pair{"English", "Timed out"}, std::pair{"Chinese", "連線逾時"}}) {
        ASSERT_TRUE(lang->setLanguage(TWO_LANGUAGES, language, /*web=*/false));
        EXPECT_EQ(Lang::getString("timeout"), expected) << language;
    }
    EXPECT_EQ(Lang::getString("only_zh"), "只有中文");
    ASSERT_TRUE(lang->setLanguage(TWO_LANGUAGES, "English", /*web=*/true));
    EXPECT_EQ(Lang::getString("only_zh"), "");
}

// The table is a raw string, so the \n in "breaks" is a backslash followed by the letter n, and it
// must come back as those two characters, not as a line break. Text inside nested tags is joined
// in order with the text around it.
TEST_F(LangTest, InnerTextKeepsEntitiesCdataNestedTextAndLiteralLineBreakMarks) {
    ASSERT_TRUE(Lang::Instance()->setLanguage(R"(<lang><English>
        <string name="entities">Tom &amp; Jerry &lt;3</string>
        <string name="cdata"><![CDATA[a <b> c]]></string>
        <string name="nested">one <i>two</i> three</string>
        <string name="breaks">line 1\nline 2</string>
        <string name="empty"></string></English></lang>)",
                                              "English"));
    const std::pair<const char*, const char*> cases[] = {
        {"entities", "Tom & Jerry <3"}, {"cdata", "a <b> c"}, {"nested", "one two three"},
        {"breaks", "line 1\\nline 2"},  {"empty", ""},
    };
    for (const auto& [key, text] : cases) EXPECT_EQ(Lang::getString(key), text) << key;
    // A lookup returns "" for an empty text and for a missing key alike; the absence of a logged
    // error is what tells them apart here.
    EXPECT_EQ(ErrorsWith("does not exist"), 0u) << "an empty text is still a text";
}

TEST_F(LangTest, TheBuiltInTableLoadsInBothLanguagesAndServesOtherThreads) {
    Lang* lang = Lang::Instance();
    ASSERT_TRUE(lang->LoadAsset("English"));
    const std::string english = Lang::getString("server_timeout");
    ASSERT_TRUE(lang->LoadAsset("Chinese"));
    const std::string chinese = Lang::getString("server_timeout");
    EXPECT_FALSE(english.empty());
    EXPECT_FALSE(chinese.empty());
    EXPECT_NE(english, chinese);

    // join() runs before the comparison, so the worker has finished writing the string when it is
    // read. The worker must see the language loaded last on the main thread, which rules out a
    // table kept per thread.
    std::string fromWorker;
    std::thread([&] { fromWorker = Lang::getString("server_timeout"); }).join();
    EXPECT_EQ(fromWorker, chinese);
}

} // namespace
