/*
 * Checks the node tree on the "Main" fixture scene: path lookup, ids, sibling order, reparenting,
 * activity and component search. Each test starts from a freshly loaded scene and works from its
 * Canvas node. The expected results rest on the fixture's layout, so changing that scene means
 * changing the counts, names and indices here.
 */
#include "core/Component.h"
#include "testing/Harness.h"
#include "testing/Probe.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {

std::filesystem::path Fixtures() { return std::filesystem::path(__FILE__).parent_path().parent_path() / "fixtures"; }

class NodeTree : public ::testing::Test {
protected:
    Harness h{{.assetsDir = Fixtures(), .echoLog = false}};
    Node* canvas = nullptr;
    void SetUp() override {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use
        // canvas without checking it.
        ASSERT_TRUE(h.LoadScene("Main"));
        canvas = h.Find("Canvas");
        ASSERT_NE(canvas, nullptr);
    }
};

TEST_F(NodeTree, FindFollowsPathsThroughInactiveNodesSpacesAndExtraSlashes) {
    // Empty path segments are skipped, which is why doubled, leading and trailing slashes do no
    // harm and why "" and "/" give the starting node itself. Each remaining segment must match the
    // full name of a direct child: "Scroll" does not match "Scroll View", and "Panel/Button_Train"
    // fails because it leaves out Panel_Bottom.
    struct Case {
        const char* path;
        const char* expected; // node name, or nullptr when nothing should be found
    } cases[] = {
        {"Panel/Panel_Bottom/Button_Train", "Button_Train"},
        {"Scroll View/Viewport/Content", "Content"},
        {"Scroll View/Viewport/Content/", "Content"},
        {"/Panel/Panel_Bottom", "Panel_Bottom"},
        {"Panel//Panel_Bottom", "Panel_Bottom"},
        {"Hidden/Child", "Child"},
        {"", "Canvas"},
        {"/", "Canvas"},
        {"Panel/Button_Train", nullptr},
        {"Scroll", nullptr},
        {"Panel/Panel_Bottom/Button_Train/Deeper", nullptr},
    };
    for (const Case& c : cases) {
        Node* n = canvas->FindOrNull(c.path);
        if (!c.expected) {
            EXPECT_EQ(n, nullptr) << c.path;
        } else {
            // ASSERT leaves the test on a null node, so the name check below cannot dereference
            // it.
            ASSERT_NE(n, nullptr) << c.path;
            EXPECT_EQ(n->Name(), c.expected) << c.path;
        }
    }
}

TEST_F(NodeTree, FindLogsAMissingPathButFindOrNullStaysQuiet) {
    // Removes whatever loading the scene logged, which would otherwise fail the check for an empty
    // log.
    h.ClearLogs();
    EXPECT_EQ(canvas->FindOrNull("Nope"), nullptr);
    EXPECT_TRUE(h.Logs().empty());
    EXPECT_EQ(canvas->Find("Panel/Nope"), nullptr);
    EXPECT_TRUE(h.HasLog(LogKind::Error, "Panel/Nope"));
}

TEST_F(NodeTree, IdsAreStableNeverReusedAndStopResolvingOnceDestroyed) {
    Node* button = canvas->Find("Panel/Panel_Bottom/Button_Train");
    NodeId id = button->Id();
    NodeRef ref(button);
    button->SetParent(canvas->Find("Scroll View"));
    EXPECT_EQ(Node::FromId(id), button) << "an id survives a move";
    button->DestroyNow();
    EXPECT_EQ(Node::FromId(id), nullptr);
    EXPECT_FALSE(ref);
    Node* fresh = canvas->CreateChild("Fresh");
    // Ids grow, so a new node cannot take over the id of a destroyed one, and an old id resolves
    // to null rather than to a stranger.
    EXPECT_GT(fresh->Id(), id);
    EXPECT_EQ(Node::FromId(fresh->Id()), fresh);
}

TEST_F(NodeTree, SiblingOrderCanBeChangedAndPathsReportTheChain) {
    Node* panel = canvas->Find("Panel");
    EXPECT_EQ(panel->SiblingIndex(), 0);
    // Moving Panel from index 0 to the end shifts the others down by one, so Scroll View becomes
    // child 0. Index 1 then puts Panel right behind it.
    panel->SetAsLastSibling();
    EXPECT_EQ(panel->SiblingIndex(), static_cast<int>(canvas->ChildCount()) - 1);
    EXPECT_EQ(canvas->Child(0)->Name(), "Scroll View");
    panel->SetSiblingIndex(1);
    EXPECT_EQ(canvas->Child(1), panel);
    EXPECT_EQ(canvas->Find("Panel/Panel_Bottom/Button_Train")->Path(), "Canvas/Panel/Panel_Bottom/Button_Train");
}

TEST_F(NodeTree, ANodeCannotBeMovedUnderItsOwnDescendant) {
    Node* panel = canvas->Find("Panel");
    Node* bottom = canvas->Find("Panel/Panel_Bottom");
    // Such a move would close a loop and cut both nodes off from the canvas. The call is refused
    // with a logged error and the old parent stays.
    panel->SetParent(bottom);
    EXPECT_EQ(panel->Parent(), canvas);
    EXPECT_TRUE(h.HasLog(LogKind::Error, "descendant"));
}

TEST_F(NodeTree, ActiveInHierarchyFollowsEveryAncestor) {
    Node* hidden = canvas->Find("Hidden");
    Node* child = canvas->Find("Hidden/Child");
    EXPECT_TRUE(child->ActiveSelf());
    EXPECT_FALSE(child->ActiveInHierarchy());
    hidden->SetActive(true);
    EXPECT_TRUE(child->ActiveInHierarchy());
    // Switching an ancestor off leaves the flags below it as they were, so switching it on again
    // makes Child active without touching Hidden or Child.
    canvas->SetActive(false);
    EXPECT_FALSE(child->ActiveInHierarchy());
    EXPECT_EQ(h.Scenes().FindActive("Child"), nullptr);
    canvas->SetActive(true);
    EXPECT_EQ(h.Scenes().FindActive("Child"), child);
}

TEST_F(NodeTree, ComponentLookupsFindTheirTypeAcrossTheTree) {
    EXPECT_NE(canvas->GetComponent<Probe>(), nullptr);
    EXPECT_EQ(canvas->GetComponentsInChildren<Probe>(false).size(), 3u); // Canvas, Panel, Button
    EXPECT_EQ(canvas->GetComponentsInChildren<Probe>(true).size(), 5u);  // and the two hidden ones
    Node* button = canvas->Find("Panel/Panel_Bottom/Button_Train");
    // The search begins at the node itself, so the button finds its own Probe. Panel_Bottom has
    // none and gets the one from its parent, Panel.
    EXPECT_EQ(button->GetComponentInParent<Probe>()->label, "Button");
    EXPECT_EQ(canvas->Find("Panel/Panel_Bottom")->GetComponentInParent<Probe>()->label, "Panel");
    EXPECT_EQ(h.Scenes().FindAll<Probe>(true).size(), 5u);
}

} // namespace
