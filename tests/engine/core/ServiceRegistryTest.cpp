/*
 * Checks that a registry keeps one object per type, destroys the newest first, and belongs to one
 * engine. The test services write to a global list from their destructors, so the order can be
 * read after the registry has gone.
 */
#include "core/Engine.h"
#include "core/ServiceRegistry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> g_gone;

struct Older {
    ~Older() { g_gone.push_back("older"); }
};

/// Looks up the service made before it while it is destroyed.
struct Newer {
    explicit Newer(engine::ServiceRegistry& registry) : registry(registry) {}
    // Calls Find while the registry is being destroyed, so the text shows whether the older
    // service could still be looked up at that moment.
    ~Newer() { g_gone.push_back(registry.Find<Older>() ? "newer saw older" : "newer alone"); }
    engine::ServiceRegistry& registry;
};

TEST(ServiceRegistry, OneObjectPerTypeDestroyedNewestFirstWhileOlderOnesAreStillThere) {
    g_gone.clear();
    {
        engine::ServiceRegistry registry;
        EXPECT_EQ(registry.Find<Older>(), nullptr);
        Older& older = registry.Get<Older>();
        EXPECT_EQ(&registry.Get<Older>(), &older);
        // The factory passes the registry in, which a default-constructed service could not
        // receive.
        registry.GetOr<Newer>([&] { return std::make_shared<Newer>(registry); });
        EXPECT_TRUE(g_gone.empty());
    }
    EXPECT_EQ(g_gone, (std::vector<std::string>{"newer saw older", "older"}));
}

TEST(ServiceRegistry, EachEngineHasItsOwnAndLosesThemWhenItGoes) {
    g_gone.clear();
    engine::EngineDef def;
    def.headless = true;
    def.dataDir = testing::TempDir() + "/service-registry";
    {
        engine::Engine first(std::move(def));
        // No service was made beforehand, so asking for it creates it in the current engine's
        // registry.
        ASSERT_NE(engine::CurrentService<Older>(), nullptr);
        EXPECT_EQ(engine::CurrentService<Older>(), first.Services().Find<Older>());
    }
    EXPECT_EQ(g_gone, std::vector<std::string>{"older"});
    EXPECT_EQ(engine::CurrentService<Older>(), nullptr) << "no engine, no service";

    // A second definition is built because the first was moved from.
    engine::EngineDef again;
    again.headless = true;
    again.dataDir = testing::TempDir() + "/service-registry";
    engine::Engine second(std::move(again));
    // Find does not create, so null shows that the new engine started without the old one's
    // service.
    EXPECT_EQ(second.Services().Find<Older>(), nullptr);
}

} // namespace
