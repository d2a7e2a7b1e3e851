/*
 * Loads scenes and templates from the fixtures folder through a Harness and checks the node trees
 * that result: where references point, how overrides combine with a template, what is logged for
 * bad input and how a copy is rewired. Probe keeps its hook events in a static list, which is
 * cleared before each scene test and again where only later events should count. The Assets tests
 * at the end use path lookup and the JSON cache directly, without an engine.
 */
#include "core/Component.h"
#include "scene/Assets.h"
#include "scene/SceneManager.h"
#include "testing/Harness.h"
#include "testing/Probe.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace engine;
using Labels = std::vector<std::string>;

namespace {

// Goes from this source file up to tests/engine and into fixtures. The path is fixed when
// compiling, so the source tree must be present when the tests run.
std::filesystem::path Fixtures() { return std::filesystem::path(__FILE__).parent_path().parent_path() / "fixtures"; }

class SceneFiles : public ::testing::Test {
protected:
    // Must stay above scenes, since members are initialised in order and scenes is bound to a part
    // of h.
    Harness h{{.assetsDir = Fixtures(), .echoLog = false}};
    SceneManager& scenes = h.Scenes();
    void SetUp() override { Probe::Events().clear(); }
};

TEST_F(SceneFiles, ReferencesResolveToNodesListsAndPlainValues) {
    ASSERT_TRUE(h.LoadScene("Refs"));
    Component* holder = h.Find("Canvas/Holder")->GetComponent<Probe>();
    EXPECT_EQ(holder->Ref("button"), h.Find("Canvas/Panel/Button_Ok"));
    EXPECT_EQ(holder->RefList("pages"),
              (std::vector<Node*>{h.Find("Canvas/Panel/Page_1"), h.Find("Canvas/Panel/Page_2")}));
    EXPECT_EQ(holder->RefList("partial"), (std::vector<Node*>{h.Find("Canvas/Panel/Page_1"), nullptr}))
        << "a missing entry keeps its place";
    EXPECT_EQ(holder->Ref("self"), h.Find("Canvas"));
    EXPECT_EQ(holder->RefValue("font"), "Fonts/main");
    EXPECT_EQ(holder->RefValue("fontSizes"), JsonValue::parse("[40, 32]"));
    EXPECT_EQ(holder->RefOrNull("strict"), nullptr);
    EXPECT_TRUE(h.HasLog(LogKind::Error, "'Panel/Nope' not found"));
    EXPECT_TRUE(h.HasLog(LogKind::Error, "'Panel/Gone' not found"));
    // Drops the load errors, so the match below can only come from the lookup of the undeclared
    // name.
    h.ClearLogs();
    EXPECT_EQ(holder->Ref("undeclared"), nullptr);
    EXPECT_TRUE(h.HasLog(LogKind::Error, "Reference 'undeclared' of Probe on 'Canvas/Holder'"));
}

TEST_F(SceneFiles, NestedTemplatesTakeTheOverridesOfTheFileThatUsesThem) {
    ASSERT_TRUE(h.LoadScene("Refs"));
    Node* row = h.Find("Canvas/Row");
    Node* card1 = row->Find("Card_1");
    Node* card2 = row->Find("Card_2");
    ASSERT_TRUE(card1 && card2);
    EXPECT_EQ(row->Rect().anchoredPosition, Vec2(0, -300));
    EXPECT_EQ(card1->Rect().anchoredPosition, Vec2(-150, 0));
    EXPECT_EQ(card1->Rect().sizeDelta, Vec2(200, 300)) << "template keys not overridden stay";
    // Find also returns inactive nodes, so the overridden state can be read here.
    EXPECT_FALSE(card1->Find("Text")->ActiveSelf());

    auto* p1 = card1->GetComponent<Probe>();
    EXPECT_EQ(p1->label, "Card");
    EXPECT_EQ(p1->Ref("face"), card1->Find("Image")) << "refs inside a template resolve in that instance";

    ASSERT_EQ(card2->GetComponents<Probe>().size(), 1u) << "an override reconfigures the template's component";
    auto* p2 = card2->GetComponent<Probe>();
    EXPECT_EQ(p2->label, "Card2");
    EXPECT_EQ(p2->Ref("face"), card2->Find("Image"));
    // One component holds references from two files: "face" comes from the template and is looked
    // up inside the card, while "row" comes from the override and points outside it.
    EXPECT_EQ(p2->Ref("row"), row) << "override refs resolve in the file that wrote them";
    EXPECT_NE(card2->FindOrNull("Badge"), nullptr);
}

TEST_F(SceneFiles, UnknownTypesAndTemplateLoopsAreReportedAndTheRestIsBuilt) {
    ASSERT_TRUE(h.LoadScene("Unknown"));
    auto unknown = h.LogsWith(LogKind::Error, "Unknown component type 'NoSuchType'");
    // One bad component gives one error, and its text must name both the scene file and the node
    // so that the entry can be found.
    ASSERT_EQ(unknown.size(), 1u);
    EXPECT_NE(unknown[0].text.find("Scenes/Unknown"), std::string::npos);
    EXPECT_NE(unknown[0].text.find("'Canvas/Panel'"), std::string::npos);
    EXPECT_EQ(h.Find("Canvas/Panel")->GetComponent<Probe>()->label, "StillBuilt");
    EXPECT_TRUE(h.HasLog(LogKind::Error, "includes itself"));
    // The loop is cut rather than followed, and the node that started it remains in the tree.
    EXPECT_NE(h.FindOrNull("Canvas/Looped"), nullptr);
}

TEST_F(SceneFiles, InstantiateBuildsATemplateUnderAParentAndRunsItsHooks) {
    ASSERT_TRUE(h.LoadScene("Refs"));
    Node* panel = h.Find("Canvas/Panel");
    // Removes the events of the scene load, leaving those of the two new cards.
    Probe::Events().clear();
    Node* a = scenes.Instantiate("Prefabs/Card", panel);
    // The bare name finds the same template as the path with the folder in front.
    Node* b = scenes.Instantiate("Card", panel);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->Parent(), panel);
    // New instances are appended, so the second card is the parent's last child.
    EXPECT_EQ(panel->Child(panel->ChildCount() - 1), b);
    EXPECT_EQ(Probe::LabelsOf("OnCreate"), (Labels{"Card", "Card"}));
    EXPECT_EQ(b->GetComponent<Probe>()->Ref("face"), b->Find("Image"));
    EXPECT_EQ(scenes.Instantiate("Prefabs/Missing", panel), nullptr);
    EXPECT_TRUE(h.HasLog(LogKind::Error, "Prefabs/Missing"));
}

TEST_F(SceneFiles, ACopyHasItsOwnTreeConfigurationAndInnerReferences) {
    ASSERT_TRUE(h.LoadScene("Refs"));
    Node* original = h.Find("Canvas/Row/Card_2");
    // Changed after loading, so the copy can only get this scale from the live node and not from
    // the scene file.
    original->Rect().localScale = {1.5f, 1.5f, 1};
    Probe::Events().clear();
    // A null parent places the copy beside the original, under the same parent.
    Node* copy = scenes.InstantiateCopy(original, nullptr);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, original);
    EXPECT_EQ(copy->Parent(), original->Parent());
    EXPECT_EQ(copy->Name(), "Card_2");
    EXPECT_EQ(copy->Rect().localScale, original->Rect().localScale);
    EXPECT_FALSE(copy->Find("Text")->ActiveSelf());
    auto* probe = copy->GetComponent<Probe>();
    EXPECT_EQ(probe->label, "Card2");
    EXPECT_EQ(probe->Ref("face"), copy->Find("Image")) << "points into the copy, not the original";
    EXPECT_EQ(probe->Ref("row"), h.Find("Canvas/Row")) << "outside references are kept";
    EXPECT_EQ(Probe::LabelsOf("OnCreate"), (Labels{"Card2"}));
}

TEST(Assets, PathsResolveWithoutExtensionsAndStayInsideTheFolder) {
    Assets assets(Fixtures());
    EXPECT_EQ(assets.Resolve("Scenes/Main"), Fixtures() / "Scenes/Main.json");
    EXPECT_EQ(assets.Resolve("Texts/b.txt"), Fixtures() / "Texts/b.txt");
    // A folder resolves as well as a file.
    EXPECT_TRUE(assets.Resolve("Texts/"));
    EXPECT_FALSE(assets.Resolve("Scenes/Nope"));
    // This path leads back to an existing scene, yet it is refused because it leaves the folder on
    // the way.
    EXPECT_FALSE(assets.Resolve("../fixtures/Scenes/Main"));
    EXPECT_FALSE(assets.Resolve("Scenes/../../core/NodeTreeTest.cpp"));
    auto texts = assets.TextsIn("Texts");
    ASSERT_EQ(texts.size(), 3u) << "pictures are not text";
    EXPECT_EQ(texts[0].first, "a");
    // Names lose their extension, the text is kept whole with its line break, and the entries come
    // in name order.
    EXPECT_EQ(texts[1], (std::pair<std::string, std::string>{"b", "second\n"}));
    EXPECT_EQ(texts[2].first, "c");
}

TEST(Assets, JsonIsCachedUntilTheCacheIsCleared) {
    // The process id keeps test runs at the same time out of each other's folder.
    auto dir = std::filesystem::temp_directory_path() / ("assets-cache-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // Replaces the whole file and closes it at once, so the next read would see the new text if it
    // went to disk.
    auto write = [&](const char* text) { std::ofstream(dir / "data.json") << text; };
    write(R"({"v": 1})");
    Assets assets(dir);
    EXPECT_EQ(JsonInt(*assets.ReadJson("data"), "v"), 1);
    write(R"({"v": 2})");
    // The file already holds 2, so the 1 comes from the cache.
    EXPECT_EQ(JsonInt(*assets.ReadJson("data"), "v"), 1);
    assets.ClearCache();
    EXPECT_EQ(JsonInt(*assets.ReadJson("data"), "v"), 2);
    std::filesystem::remove_all(dir);
}

} // namespace
