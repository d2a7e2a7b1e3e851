#include "physics/BoxCollider2D.h"
#include "physics/CollisionWorld.h"
#include "testing/Harness.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace engine;

namespace {

std::filesystem::path Fixtures() { return std::filesystem::path(__FILE__).parent_path() / "fixtures"; }

class TriggerProbe : public Component {
    ENGINE_COMPONENT(TriggerProbe)
public:
    std::vector<std::string> entered;
    std::function<void(Collider2D*)> onEnter;
    void OnTriggerEnter(Collider2D* other) override {
        entered.push_back(other->GetNode()->Name());
        if (onEnter) onEnter(other);
    }
};

class CollisionTest : public ::testing::Test {
protected:
    Harness h{{.assetsDir = Fixtures(), .echoLog = false}};
    Node* root = nullptr;
    void SetUp() override {
        ASSERT_TRUE(h.LoadScene("Empty"));
        auto r = std::make_unique<Node>("Root");
        r->Rect().anchorMin = r->Rect().anchorMax = r->Rect().pivot = {0, 0};
        r->Rect().sizeDelta = {1080, 1920};
        root = h.Scenes().GetScene("Empty")->AddRoot(std::move(r));
    }
    /// A 100 x 100 box collider node centred at (x, y) with a probe.
    Node* Body(const std::string& name, float x, float y, Node* parent = nullptr) {
        Node* n = (parent ? parent : root)->CreateChild(name);
        n->Rect().anchorMin = n->Rect().anchorMax = {0, 0};
        n->Rect().anchoredPosition = {x, y};
        n->Rect().sizeDelta = {100, 100};
        n->AddComponent<BoxCollider2D>();
        n->AddComponent<TriggerProbe>();
        return n;
    }
    static TriggerProbe* Probe(Node* n) { return n->GetComponent<TriggerProbe>(); }
};

TEST_F(CollisionTest, TriggerEnterFiresOncePerOverlapStartOnBothNodes) {
    Node* basket = Body("Basket", 500, 500);
    Node* egg = Body("Egg", 500, 800);
    h.StepFrame();
    EXPECT_TRUE(Probe(basket)->entered.empty());

    for (float y : {700.f, 620.f, 560.f, 520.f}) { // falls in and stays overlapping
        egg->Rect().anchoredPosition.y = y;
        h.StepFrame();
    }
    EXPECT_EQ(Probe(basket)->entered, (std::vector<std::string>{"Egg"}));
    EXPECT_EQ(Probe(egg)->entered, (std::vector<std::string>{"Basket"}));

    egg->SetActive(false); // back to the pool while touching
    h.StepFrame();
    egg->SetActive(true);
    h.StepFrame();
    EXPECT_EQ(Probe(basket)->entered.size(), 2u) << "a reactivated collider enters again";

    egg->Rect().anchoredPosition.y = 900;
    h.StepFrame();
    egg->Rect().anchoredPosition.y = 550;
    h.StepFrame();
    EXPECT_EQ(Probe(basket)->entered.size(), 3u) << "leaving and coming back is a new overlap";
}

TEST_F(CollisionTest, WorldBoxFollowsParentsAndContainsPoints) {
    Node* panel = root->CreateChild("Panel");
    panel->Rect().anchorMin = panel->Rect().anchorMax = {0, 0};
    panel->Rect().anchoredPosition = {200, 300};
    panel->Rect().localScale = {2, 2, 1};
    Node* body = Body("Body", 50, 50, panel);
    auto* box = body->GetComponent<BoxCollider2D>();
    box->size = {40, 20};
    box->offset = {10, 0};
    Vec2 centre = body->LocalToWorld({10, 0});
    EXPECT_EQ(box->WorldBounds(), (Rect{centre.x - 40, centre.y - 20, 80, 40}));

    struct Case {
        Vec2 offset;
        bool inside;
    };
    for (const Case& c : {Case{{0, 0}, true}, Case{{40, 20}, true}, Case{{40.5f, 0}, false}, Case{{0, -21}, false}})
        EXPECT_EQ(box->OverlapPoint(centre + c.offset), c.inside) << c.offset.x << "," << c.offset.y;

    panel->Rect().anchoredPosition.x += 100;
    EXPECT_NEAR(box->WorldBounds().x, centre.x - 40 + 100, 1e-3) << "moving the parent moves the box";
    EXPECT_EQ(CollisionWorld::Shared()->OverlapPoint(centre + Vec2{100, 0}), box);
}

TEST_F(CollisionTest, AHandlerMayDestroyTheOtherNode) {
    Node* die = Body("Panel_Die", 500, 500);
    Node* egg = Body("Egg", 500, 520);
    Probe(die)->onEnter = [](Collider2D* other) { other->GetNode()->DestroyNow(); };
    h.StepFrame();
    EXPECT_EQ(Probe(die)->entered, (std::vector<std::string>{"Egg"}));
    EXPECT_EQ(root->FindOrNull("Egg"), nullptr);
    (void)egg;
    h.StepFrame();
    EXPECT_EQ(Probe(die)->entered.size(), 1u);
}

} // namespace
