/*
 * Checks the life of a singleton manager, with SystemManager as the example. Instance returns the
 * known object, else takes one found in the loaded screen, else creates one on a persistent node.
 * Destroying the object sets a quitting flag that blocks creation until the engine is restarted.
 * Only the main thread creates an instance here; a worker thread gets what already exists or null.
 */
#include "SpineFixture.h"

#include "Scripts/Utils/SystemManager.h"

#include <thread>

namespace {

using engine::LogKind;

TEST_F(SpineTest, FirstUseCreatesOnePersistentNodeThatSurvivesSceneChanges) {
    SystemManager* first = SystemManager::Instance();
    ASSERT_NE(first, nullptr);
    // The second call returns the same object, and the single creation message below confirms that
    // nothing was built twice.
    EXPECT_EQ(SystemManager::Instance(), first);

    engine::Node* node = first->GetNode();
    EXPECT_EQ(node->Name(), "(singleton) SystemManager");
    EXPECT_TRUE(node->IsPersistent());
    EXPECT_EQ(node->Parent(), harness.GetEngine().PersistentRoot());
    EXPECT_EQ(harness.LogsWith(LogKind::Log, "[Singleton] An instance of SystemManager").size(), 1u);

    // Loading another screen would take an ordinary node with it; this one hangs below the
    // persistent root and stays.
    ASSERT_TRUE(harness.LoadScene("Plain"));
    harness.StepFrames(2);
    EXPECT_EQ(SystemManager::Instance(), first);
    EXPECT_EQ(harness.Scenes().FindAll<SystemManager>(true).size(), 1u);
}

TEST_F(SpineTest, AManagerPlacedInAScreenIsTakenAsTheInstance) {
    ASSERT_TRUE(harness.LoadScene("OneManager"));
    // The placed component is fetched by its path before Instance is called, so the comparison
    // does not rest on the singleton's own search.
    SystemManager* placed = harness.Find("Canvas/Managers")->GetComponent<SystemManager>();

    EXPECT_EQ(SystemManager::Instance(), placed);
    EXPECT_TRUE(harness.HasLog(LogKind::Log, "[Singleton] Using instance already created: Managers"));
    EXPECT_FALSE(harness.HasLog(LogKind::Log, "[Singleton] An instance of"));
}

TEST_F(SpineTest, TwoManagersInAScreenAreReportedAndOneIsUsed) {
    ASSERT_TRUE(harness.LoadScene("TwoManagers"));
    SystemManager* instance = SystemManager::Instance();

    EXPECT_EQ(instance, harness.Find("Canvas/Managers")->GetComponent<SystemManager>());
    EXPECT_TRUE(harness.HasLog(LogKind::Error,
                               "[Singleton] Something went really wrong  - there should never be more than 1 "
                               "singleton! Reopenning the scene might fix it."));
    // The choice made among the two is kept, so later calls agree with the first.
    EXPECT_EQ(SystemManager::Instance(), instance);
}

TEST_F(SpineTest, AfterTheInstanceIsDestroyedNoneIsCreatedAgain) {
    // Destroying the node alone is enough to raise the flag; no real application quit is needed.
    SystemManager::Instance()->GetNode()->DestroyNow();

    EXPECT_TRUE(SystemManager::ApplicationIsQuitting());
    EXPECT_EQ(SystemManager::Instance(), nullptr);
    EXPECT_TRUE(harness.HasLog(LogKind::Warning, "[Singleton] Instance 'SystemManager' already destroyed on "
                                                 "application quit. Won't create again - returning null."));
    EXPECT_TRUE(harness.Scenes().FindAll<SystemManager>(true).empty());
}

TEST_F(SpineTest, OtherThreadsGetTheExistingInstanceButNeverCreateOne) {
    // The pointer starts as a non-null dummy that is never dereferenced, so a null afterwards
    // proves that the worker's call returned null. Joining before the read avoids a data race on
    // it.
    SystemManager* fromWorker = reinterpret_cast<SystemManager*>(1);
    std::thread([&] { fromWorker = SystemManager::Instance(); }).join();
    EXPECT_EQ(fromWorker, nullptr);
    EXPECT_TRUE(harness.Scenes().FindAll<SystemManager>(true).empty());

    SystemManager* made = SystemManager::Instance();
    std::thread([&] { fromWorker = SystemManager::Instance(); }).join();
    EXPECT_EQ(fromWorker, made);
}

TEST_F(SpineTest, ANewEngineStartsWithoutTheOldInstanceOrQuittingFlag) {
    // The flag is raised first so that the restart has something to clear. The parent is then
    // compared with the new engine's root, since a pointer comparison with the destroyed object
    // would prove nothing.
    SystemManager::Instance()->GetNode()->DestroyNow();
    ASSERT_TRUE(SystemManager::ApplicationIsQuitting());

    harness.RestartEngine();
    EXPECT_FALSE(SystemManager::ApplicationIsQuitting());
    SystemManager* fresh = SystemManager::Instance();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->GetNode()->Parent(), harness.GetEngine().PersistentRoot());
}

} // namespace
